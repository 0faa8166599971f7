/*
 * Turns boxes on a rectilinear grid into the faces between filled and empty cells, and answers
 * point, ray, distance and neighbour queries against them. The grid starts empty, fill() writes
 * materials into its cells, and finish() derives the element list and the faceOf table from those
 * cells. trace() and coplanarNeighbours() look elements up through faceOf, so they need finish()
 * to have run after the last fill; locate() and clearance() read just the grid lines and cells.
 */
#include "VoxelScene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorvane::meshgen {

V3 Element::center() const {
    V3 c;
    c[axis] = plane;
    for (int a = 0; a < 3; ++a) {
        if (a != axis) c[a] = 0.5 * (lo[a] + hi[a]);
    }
    return c;
}

double Element::area() const {
    const int b = (axis + 1) % 3, c = (axis + 2) % 3;
    return (hi[b] - lo[b]) * (hi[c] - lo[c]);
}

// Lines closer than 1e-6 to the last kept one are merged, so boxes that share a boundary up to
// rounding do not leave sliver cells between them.
std::vector<double> gridLines(std::vector<double> bounds, double maxStep) {
    std::sort(bounds.begin(), bounds.end());
    std::vector<double> unique;
    for (double b : bounds) {
        if (unique.empty() || b - unique.back() > 1e-6) unique.push_back(b);
    }
    std::vector<double> out;
    for (std::size_t i = 0; i < unique.size(); ++i) {
        if (i > 0) {
            const double gap = unique[i] - unique[i - 1];
            // The 1e-9 keeps rounding from adding a part when the gap is a whole multiple of
            // maxStep. A gap of 10 with maxStep 4 gives ceil(2.5) = 3 parts, so two lines are
            // inserted; a gap of 8 gives exactly 2.
            const int parts = static_cast<int>(std::ceil(gap / maxStep - 1e-9));
            for (int p = 1; p < parts; ++p) out.push_back(unique[i - 1] + gap * p / parts);
        }
        out.push_back(unique[i]);
    }
    return out;
}

VoxelScene::VoxelScene(std::vector<double> xs, std::vector<double> ys, std::vector<double> zs) {
    coord[0] = std::move(xs);
    coord[1] = std::move(ys);
    coord[2] = std::move(zs);
    for (int a = 0; a < 3; ++a) {
        if (coord[a].size() < 2) throw std::runtime_error("grid needs two lines per axis");
        n[a] = static_cast<int>(coord[a].size()) - 1;
    }
    cells.assign(static_cast<std::size_t>(n[0]) * n[1] * n[2], 0);
}

// Inverts the node numbering of finish(): x runs fastest, and each axis has n + 1 lines, one more
// than it has cells, so a cell id must not be passed here.
V3 VoxelScene::node(int id) const {
    const int i = id % (n[0] + 1);
    const int j = (id / (n[0] + 1)) % (n[1] + 1);
    const int k = id / ((n[0] + 1) * (n[1] + 1));
    return {coord[0][i], coord[1][j], coord[2][k]};
}

void VoxelScene::fill(const Box& box, int material) {
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
        const auto& c = coord[a];
        // Cells whose centre lies inside the box.
        from[a] = n[a];
        to[a] = 0;
        for (int i = 0; i < n[a]; ++i) {
            const double mid = 0.5 * (c[i] + c[i + 1]);
            if (mid > box.lo[a] && mid < box.hi[a]) {
                from[a] = std::min(from[a], i);
                to[a] = std::max(to[a], i + 1);
            }
        }
    }
    for (int k = from[2]; k < to[2]; ++k)
        for (int j = from[1]; j < to[1]; ++j)
            for (int i = from[0]; i < to[0]; ++i)
                cells[cellId(i, j, k)] = static_cast<std::uint8_t>(material);
}

void VoxelScene::finish() {
    elems.clear();
    faceOf.assign(cells.size() * 6, -1);
    const int nodeStride[3] = {1, n[0] + 1, (n[0] + 1) * (n[1] + 1)};
    for (int k = 0; k < n[2]; ++k) {
        for (int j = 0; j < n[1]; ++j) {
            for (int i = 0; i < n[0]; ++i) {
                const int open = cellId(i, j, k);
                if (cells[open] != 0) continue;
                const int idx[3] = {i, j, k};
                // Directions are numbered axis * 2, plus 1 for the positive side. trace() and
                // coplanarNeighbours() rebuild the same number to index faceOf, so the three must
                // change together.
                for (int dir = 0; dir < 6; ++dir) {
                    const int axis = dir / 2;
                    const int step = (dir & 1) ? 1 : -1;
                    int nb[3] = {i, j, k};
                    nb[axis] += step;
                    // The outer border of the grid gets no element, even beside an empty cell; a
                    // ray that crosses it makes trace() return -2.
                    if (nb[axis] < 0 || nb[axis] >= n[axis]) continue;
                    const int solid = cellId(nb[0], nb[1], nb[2]);
                    if (cells[solid] == 0) continue;
                    Element e;
                    e.axis = axis;
                    e.sign = -step;
                    const int planeIndex = idx[axis] + (step > 0 ? 1 : 0);
                    e.plane = coord[axis][planeIndex];
                    const int b = (axis + 1) % 3, c = (axis + 2) % 3;
                    e.lo[b] = coord[b][idx[b]];
                    e.hi[b] = coord[b][idx[b] + 1];
                    e.lo[c] = coord[c][idx[c]];
                    e.hi[c] = coord[c][idx[c] + 1];
                    e.material = cells[solid];
                    e.openCell = open;
                    // Corners (b0,c0) (b1,c0) (b1,c1) (b0,c1) run counter-clockwise seen from
                    // +axis, since e_b x e_c = e_axis; a face looking down the axis reverses them.
                    int base[3] = {i, j, k};
                    base[axis] = planeIndex;
                    auto nodeId = [&](int db, int dc) {
                        int p[3] = {base[0], base[1], base[2]};
                        p[b] += db;
                        p[c] += dc;
                        return p[0] * nodeStride[0] + p[1] * nodeStride[1] + p[2] * nodeStride[2];
                    };
                    const int q[4] = {nodeId(0, 0), nodeId(1, 0), nodeId(1, 1), nodeId(0, 1)};
                    for (int v = 0; v < 4; ++v) e.corners[v] = e.sign > 0 ? q[v] : q[3 - v];
                    // The index is taken before the push, so it is the position the new element is
                    // about to get.
                    faceOf[static_cast<std::size_t>(open) * 6 + dir] =
                        static_cast<int>(elems.size());
                    elems.push_back(e);
                }
            }
        }
    }
}

int VoxelScene::locate(const V3& p) const {
    int idx[3];
    for (int a = 0; a < 3; ++a) {
        const auto& c = coord[a];
        if (p[a] < c.front() || p[a] > c.back()) return -1;
        int i = static_cast<int>(std::upper_bound(c.begin(), c.end(), p[a]) - c.begin()) - 1;
        idx[a] = std::clamp(i, 0, n[a] - 1);
    }
    return cellId(idx[0], idx[1], idx[2]);
}

// Walks from cell to cell, crossing whichever grid line comes next along the ray, until it enters
// a filled cell. t is measured in lengths of d, so it is a distance only for a unit d. A caller
// that knows the start cell should pass it when o lies on a grid line, since locate() would pick
// the upper cell.
int VoxelScene::trace(const V3& o, const V3& d, double tMax, int startCell, double* tHit) const {
    if (startCell < 0) startCell = locate(o);
    if (startCell < 0) return -2;
    int idx[3] = {startCell % n[0], (startCell / n[0]) % n[1], startCell / (n[0] * n[1])};
    if (cells[startCell] != 0) {
        if (tHit) *tHit = 0.0;
        return -1;  // starts inside the solid: nothing sensible to report
    }
    double tNext[3];
    int step[3];
    const double inf = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (d[a] > 0) {
            step[a] = 1;
            tNext[a] = (coord[a][idx[a] + 1] - o[a]) / d[a];
        } else if (d[a] < 0) {
            step[a] = -1;
            tNext[a] = (coord[a][idx[a]] - o[a]) / d[a];
        } else {
            step[a] = 0;
            // An axis the ray does not move along never has the nearest crossing, and its step of
            // 0 is never taken.
            tNext[a] = inf;
        }
    }
    int cell = startCell;
    for (;;) {
        int a = tNext[0] < tNext[1] ? 0 : 1;
        if (tNext[2] < tNext[a]) a = 2;
        const double t = tNext[a];
        if (t >= tMax) return -1;
        const int ni = idx[a] + step[a];
        if (ni < 0 || ni >= n[a]) return -2;
        idx[a] = ni;
        const int next = cellId(idx[0], idx[1], idx[2]);
        if (cells[next] != 0) {
            if (tHit) *tHit = t;
            // The hit face belongs to the empty cell being left, in the direction of the step,
            // which is the slot finish() filled for it.
            return faceOf[static_cast<std::size_t>(cell) * 6 + a * 2 + (step[a] > 0 ? 1 : 0)];
        }
        cell = next;
        // Recomputed from the line itself, because cells differ in width and adding up steps would
        // gather rounding error.
        tNext[a] = (coord[a][idx[a] + (step[a] > 0 ? 1 : 0)] - o[a]) / d[a];
    }
}

int VoxelScene::coplanarNeighbours(int id, int out[8]) const {
    const Element& e = elems[id];
    const int o = e.openCell;
    const int idx[3] = {o % n[0], (o / n[0]) % n[1], o / (n[0] * n[1])};
    // The normal points away from the filled cell, so a negative sign means that cell lies on the
    // positive side.
    const int dir = e.axis * 2 + (e.sign < 0 ? 1 : 0);
    const int b = (e.axis + 1) % 3, c = (e.axis + 2) % 3;
    int count = 0;
    for (int db = -1; db <= 1; ++db) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (db == 0 && dc == 0) continue;
            int p[3] = {idx[0], idx[1], idx[2]};
            p[b] += db;
            p[c] += dc;
            if (p[b] < 0 || p[b] >= n[b] || p[c] < 0 || p[c] >= n[c]) continue;
            const int cell = cellId(p[0], p[1], p[2]);
            // A filled cell here hides the plane, as at an inner corner of the room, so there is
            // no neighbour on that side.
            if (cells[cell] != 0) continue;
            const int f = faceOf[static_cast<std::size_t>(cell) * 6 + dir];
            if (f >= 0) out[count++] = f;
        }
    }
    return count;
}

double VoxelScene::clearance(const V3& p, double radius) const {
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
        const auto& c = coord[a];
        // The range covers all cells the radius can reach. It may take in one cell too many at the
        // upper end, which does no harm as that cell is at least radius away.
        from[a] = std::max(
            0,
            static_cast<int>(std::upper_bound(c.begin(), c.end(), p[a] - radius) - c.begin()) - 1);
        to[a] = std::min(
            n[a],
            static_cast<int>(std::lower_bound(c.begin(), c.end(), p[a] + radius) - c.begin()) + 1);
        if (p[a] < c.front() || p[a] > c.back()) return 0.0;
    }
    // Starting at radius caps the result: a return value equal to radius means that nothing filled
    // is nearer.
    double best = radius;
    for (int k = from[2]; k < to[2]; ++k)
        for (int j = from[1]; j < to[1]; ++j)
            for (int i = from[0]; i < to[0]; ++i) {
                if (cells[cellId(i, j, k)] == 0) continue;
                const int idx[3] = {i, j, k};
                double d2 = 0.0;
                for (int a = 0; a < 3; ++a) {
                    const double lo = coord[a][idx[a]], hi = coord[a][idx[a] + 1];
                    // Distance to the cell along one axis, 0 when p is within its extent. Gaps of
                    // 3 and 4 on two axes and 0 on the third give sqrt(9 + 16) = 5.
                    const double e = p[a] < lo ? lo - p[a] : (p[a] > hi ? p[a] - hi : 0.0);
                    d2 += e * e;
                }
                best = std::min(best, std::sqrt(d2));
            }
    return best;
}

}  // namespace quorvane::meshgen
