/*
 * Turns a recorded list of box fills and carves into a voxel scene, then packs a lit scene and its
 * camera keys into one byte buffer. The boxes' faces decide where the grid lines fall, so a box
 * edge never cuts through a cell. Baking solves the light per element, derives one exposure for
 * the whole mesh, and writes keys, vertices and triangles in that order. Each section is led by
 * its count, so the order and sizes of the writes are the format.
 */
#include "Space.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace quorvane::meshgen {

// Needs at least one recorded op, since the first bound seeds the line list. Ops are replayed in
// recorded order.
VoxelScene SpaceBuilder::build(const std::function<double(int, double)>& maxStep) const {
    std::vector<double> lines[3];
    for (int a = 0; a < 3; ++a) {
        std::vector<double> bounds;
        for (const Op& op : ops) {
            bounds.push_back(op.box.lo[a]);
            bounds.push_back(op.box.hi[a]);
        }
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        // Split every gap to the finest step asked for inside it.
        std::vector<double> out{bounds.front()};
        for (std::size_t i = 1; i < bounds.size(); ++i) {
            const double lo = bounds[i - 1], hi = bounds[i];
            double step = maxStep(a, lo);
            // Nine samples, both ends included, and the finest wins for the whole gap. In rcube23
            // the gap from 180 to 300 gets 40/3 throughout, because its lower end still asks for
            // that.
            for (int s = 1; s <= 8; ++s) step = std::min(step, maxStep(a, lo + (hi - lo) * s / 8));
            const auto parts = gridLines({lo, hi}, step);
            // Skips the first line, which the previous gap already added as its end.
            out.insert(out.end(), parts.begin() + 1, parts.end());
        }
        lines[a] = out;
    }
    VoxelScene scene(lines[0], lines[1], lines[2]);
    for (const Op& op : ops) scene.fill(op.box, op.material);
    scene.finish();
    return scene;
}

namespace {

// Lowest byte first whatever the host's byte order, so a colour 0x00RRGGBB is stored as BB GG RR
// 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putFloat(std::vector<std::uint8_t>& out, double v) {
    const float f = static_cast<float>(v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}

}  // namespace

BakedMesh bakeSpace(const Space& space, const std::vector<std::vector<Key>>& keys) {
    const std::vector<V3> radiosity = solveRadiosity(space.scene, space.materials, space.light);
    const auto& elems = space.scene.elements();

    // Exposure from the lit surfaces (not the lamps): their 95th percentile of brightness
    // lands at `brightness`.
    std::vector<double> lum;
    for (std::size_t i = 0; i < elems.size(); ++i) {
        const V3& em = space.materials[elems[i].material].emission;
        if (em.x + em.y + em.z > 0) continue;
        const V3& r = radiosity[i];
        lum.push_back(0.3 * r.x + 0.59 * r.y + 0.11 * r.z);
    }
    std::sort(lum.begin(), lum.end());
    // The integer index stays below the size: 200 values give 190, one value gives 0. The floor
    // avoids dividing by zero in an unlit scene.
    const double bright = lum.empty() ? 1.0 : std::max(1e-9, lum[lum.size() * 95 / 100]);
    const double exposure = space.brightness / bright;

    BakedMesh mesh;
    auto& out = mesh.bytes;
    put32(out, static_cast<std::uint32_t>(keys.size()));
    for (const auto& path : keys) {
        put32(out, static_cast<std::uint32_t>(path.size()));
        for (const Key& k : path) {
            for (double q : k.orientation) putFloat(out, q);
            putFloat(out, k.position.x);
            putFloat(out, k.position.y);
            putFloat(out, k.position.z);
            putFloat(out, 0.0);
        }
    }

    std::unordered_map<int, int> index;
    std::vector<int> order;
    for (const Element& e : elems) {
        for (int c : e.corners) {
            // Only a node's first appearance gets a number, equal to its position in `order`;
            // corners 7, 9, 7 become 0, 1, 0.
            if (index.emplace(c, static_cast<int>(order.size())).second) order.push_back(c);
        }
    }
    mesh.vertexCount = static_cast<int>(order.size());
    put32(out, static_cast<std::uint32_t>(order.size()));
    for (int id : order) {
        const V3 p = space.scene.node(id);
        putFloat(out, p.x);
        putFloat(out, p.y);
        putFloat(out, p.z);
    }
    mesh.triangleCount = static_cast<int>(elems.size() * 2);
    put32(out, static_cast<std::uint32_t>(mesh.triangleCount));
    for (std::size_t i = 0; i < elems.size(); ++i) {
        const Element& e = elems[i];
        const std::uint32_t color = toColor(radiosity[i], exposure);
        const int v[4] = {index[e.corners[0]], index[e.corners[1]], index[e.corners[2]],
                          index[e.corners[3]]};
        // Both halves share the diagonal from corner 0 to corner 2 and keep the element's winding.
        const int tris[2][3] = {{v[0], v[1], v[2]}, {v[0], v[2], v[3]}};
        for (const auto& t : tris) {
            for (int k : t) put32(out, static_cast<std::uint32_t>(k));
            put32(out, color);
        }
    }
    return mesh;
}

}  // namespace quorvane::meshgen
