/*
 * Computes the light leaving each surface element of a voxel scene, and turns such a value into a
 * packed colour. Emitting elements are gathered into rectangles that are sampled with shadow rays
 * for direct light. Gathering rays are then traced once, and the bounces run over the stored hits
 * without tracing again. The indirect part is smoothed before it is joined with direct light and
 * emission. Parallel loops write to entry i of their arrays and seed random numbers from i, so the
 * split over threads does not affect the draws.
 */
#include "Radiosity.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <numbers>
#include <thread>
#include <tuple>

namespace quorvane::meshgen {
namespace {

// A rectangle of emitting elements: one side of a light, sampled as a whole.
struct LightRect {
    // `axis` is the one the normal lies on, `sign` the way it points and `plane` the coordinate
    // there. lo and hi are meaningful for the other two axes only.
    int axis, sign;
    double plane;
    double lo[3], hi[3];
    V3 emission;
    double area() const {
        // The two in-plane axes, wrapping round: axis 2 gives 0 and 1. The same order is used
        // wherever b and c appear.
        const int b = (axis + 1) % 3, c = (axis + 2) % 3;
        return (hi[b] - lo[b]) * (hi[c] - lo[c]);
    }
};

// Joins coplanar emitting elements of one material into rectangles; an irregular patch
// falls back to one rectangle per element.
std::vector<LightRect> collectLights(const VoxelScene& scene,
                                     const std::vector<Material>& materials) {
    using Key = std::tuple<int, int, double, int>;
    // Planes are compared exactly, so elements join only when their coordinates are identical. The
    // ordered map also fixes the order of the lights, which matters because an element draws its
    // random numbers light by light.
    std::map<Key, std::vector<int>> groups;
    const auto& elems = scene.elements();
    for (int i = 0; i < static_cast<int>(elems.size()); ++i) {
        const Element& e = elems[i];
        const V3& em = materials[e.material].emission;
        if (em.x + em.y + em.z <= 0.0) continue;
        groups[{e.axis, e.sign, e.plane, e.material}].push_back(i);
    }
    std::vector<LightRect> lights;
    for (auto& [key, ids] : groups) {
        const int axis = std::get<0>(key);
        const int b = (axis + 1) % 3, c = (axis + 2) % 3;
        // Connected pieces by shared edges.
        std::vector<int> part(ids.size(), -1);
        // Flood fill over the group. An element is numbered when it is pushed, not when it is
        // popped, so it never enters the stack twice. The work grows with the square of the
        // group's size.
        int parts = 0;
        for (std::size_t s = 0; s < ids.size(); ++s) {
            if (part[s] >= 0) continue;
            std::vector<std::size_t> stack{s};
            part[s] = parts;
            while (!stack.empty()) {
                const Element& e = elems[ids[stack.back()]];
                stack.pop_back();
                for (std::size_t t = 0; t < ids.size(); ++t) {
                    if (part[t] >= 0) continue;
                    const Element& f = elems[ids[t]];
                    const bool touchB = f.hi[b] >= e.lo[b] - 1e-9 && f.lo[b] <= e.hi[b] + 1e-9;
                    const bool touchC = f.hi[c] >= e.lo[c] - 1e-9 && f.lo[c] <= e.hi[c] + 1e-9;
                    const bool edgeB =
                        std::abs(f.hi[b] - e.lo[b]) < 1e-9 || std::abs(f.lo[b] - e.hi[b]) < 1e-9;
                    const bool edgeC =
                        std::abs(f.hi[c] - e.lo[c]) < 1e-9 || std::abs(f.lo[c] - e.hi[c]) < 1e-9;
                    const bool overlapB = f.hi[b] > e.lo[b] + 1e-9 && f.lo[b] < e.hi[b] - 1e-9;
                    const bool overlapC = f.hi[c] > e.lo[c] + 1e-9 && f.lo[c] < e.hi[c] - 1e-9;
                    // Sharing an edge takes contact along one axis and real overlap along the
                    // other. The unit square at (0, 0) joins the one at (1, 0), but not the one at
                    // (1, 1), which it meets at a corner.
                    if (touchB && touchC && ((edgeB && overlapC) || (edgeC && overlapB))) {
                        part[t] = parts;
                        stack.push_back(t);
                    }
                }
            }
            ++parts;
        }
        for (int p = 0; p < parts; ++p) {
            LightRect r{};
            r.axis = axis;
            r.sign = std::get<1>(key);
            r.plane = std::get<2>(key);
            r.emission = materials[std::get<3>(key)].emission;
            // Inverted bounds, so the first member sets all of them.
            r.lo[b] = r.lo[c] = 1e300;
            r.hi[b] = r.hi[c] = -1e300;
            double covered = 0.0;
            std::vector<int> members;
            for (std::size_t s = 0; s < ids.size(); ++s) {
                if (part[s] != p) continue;
                const Element& e = elems[ids[s]];
                members.push_back(ids[s]);
                covered += e.area();
                r.lo[b] = std::min(r.lo[b], e.lo[b]);
                r.hi[b] = std::max(r.hi[b], e.hi[b]);
                r.lo[c] = std::min(r.lo[c], e.lo[c]);
                r.hi[c] = std::max(r.hi[c], e.hi[c]);
            }
            // The piece fills its bounding box exactly when the areas agree. An L of three unit
            // squares covers 3 of 4, so it is split; one rectangle there would emit from the empty
            // corner as well.
            if (std::abs(covered - r.area()) < 1e-6 * r.area()) {
                lights.push_back(r);
            } else {
                for (int id : members) {
                    const Element& e = elems[id];
                    LightRect one = r;
                    one.lo[b] = e.lo[b];
                    one.hi[b] = e.hi[b];
                    one.lo[c] = e.lo[c];
                    one.hi[c] = e.hi[c];
                    lights.push_back(one);
                }
            }
        }
    }
    return lights;
}

// Maps u and v in 0..1 to the element's rectangle, along axes b and c.
V3 pointOn(const Element& e, double u, double v) {
    const int b = (e.axis + 1) % 3, c = (e.axis + 2) % 3;
    V3 p;
    p[e.axis] = e.plane;
    p[b] = e.lo[b] + (e.hi[b] - e.lo[b]) * u;
    p[c] = e.lo[c] + (e.hi[c] - e.lo[c]) * v;
    return p;
}

// Runs body(i) for i in 0..count-1 on several threads; each i writes only its own results.
template <class F>
void parallelFor(int count, int threads, F body) {
    std::atomic<int> next{0};
    auto work = [&] {
        for (;;) {
            // Indices are handed out in blocks of 64, so a thread that finishes early takes more.
            // A count of 100 gives 0..63 and 64..99; later fetches start past the end and stop the
            // thread.
            const int start = next.fetch_add(64);
            if (start >= count) return;
            const int end = std::min(count, start + 64);
            for (int i = start; i < end; ++i) body(i);
        }
    };
    std::vector<std::thread> pool;
    // The calling thread is one of the workers, so a `threads` of 1 or less starts no others.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    // `work` and `body` are used by reference, so no thread may outlive this call.
    for (auto& t : pool) t.join();
}

constexpr double lift = 1e-4;  // keeps ray ends off the faces they start or end on

}  // namespace

std::vector<V3> solveRadiosity(const VoxelScene& scene, const std::vector<Material>& materials,
                               const LightSettings& settings) {
    const auto& elems = scene.elements();
    const int count = static_cast<int>(elems.size());
    const std::vector<LightRect> lights = collectLights(scene, materials);
    const int maxSide = settings.lightSamplesPerSide;

    // Direct light: every emitting rectangle sampled on an n x n jittered grid, each sample
    // paired with a jittered point of the receiving element, one shadow ray per pair.
    std::vector<V3> direct(count);
    parallelFor(count, settings.threads, [&](int i) {
        const Element& e = elems[i];
        const V3 n = e.normal();
        // Even offsets here and odd ones in the gathering pass keep an element's two random
        // sequences apart.
        Rng rng(settings.seed * 1000003ull + static_cast<std::uint64_t>(i) * 2ull);
        V3 sum;
        V3 corners[4];
        for (int k = 0; k < 4; ++k) corners[k] = scene.node(e.corners[k]);
        for (const LightRect& L : lights) {
            const int b = (L.axis + 1) % 3, c = (L.axis + 2) % 3;
            V3 ln;
            ln[L.axis] = L.sign;
            // Skip lights wholly behind the element or facing wholly away from it.
            bool anyFront = false;
            // One corner on the lit side is enough to keep the light; samples that turn out to be
            // behind are dropped one by one later.
            for (const V3& q : corners) anyFront |= (q[L.axis] - L.plane) * L.sign > 1e-9;
            if (!anyFront) continue;
            V3 lc[4];
            for (int k = 0; k < 4; ++k) {
                lc[k][L.axis] = L.plane;
                // Bit 0 of k picks the side along b and bit 1 the side along c.
                lc[k][b] = (k & 1) ? L.hi[b] : L.lo[b];
                lc[k][c] = (k & 2) ? L.hi[c] : L.lo[c];
            }
            bool lightInFront = false;
            for (const V3& q : lc) lightInFront |= dot(q - e.center(), n) > 1e-9;
            if (!lightInFront) continue;
            // Far or small lights need fewer samples: their penumbrae are narrow.
            V3 lcentre;
            lcentre[L.axis] = L.plane;
            lcentre[b] = 0.5 * (L.lo[b] + L.hi[b]);
            lcentre[c] = 0.5 * (L.lo[c] + L.hi[c]);
            const double size = std::max(L.hi[b] - L.lo[b], L.hi[c] - L.lo[c]);
            const double away = std::max(1e-6, length(lcentre - e.center()));
            // A light of size 2 at distance 1 asks for 5 samples a side; at distance 10 it asks
            // for 1 and is raised to 4. lightSamplesPerSide must be at least 4, as the clamp needs
            // ordered bounds.
            const int ns = std::clamp(static_cast<int>(std::ceil(2.5 * size / away)), 4, maxSide);
            // Each sample stands for an equal share of the light, so samples that are skipped or
            // blocked count as darkness without any reweighting.
            const double sampleArea = L.area() / (ns * ns);
            double acc = 0.0;
            for (int sy = 0; sy < ns; ++sy) {
                for (int sx = 0; sx < ns; ++sx) {
                    V3 lp;
                    lp[L.axis] = L.plane + L.sign * lift;
                    lp[b] = L.lo[b] + (L.hi[b] - L.lo[b]) * (sx + rng.next()) / ns;
                    lp[c] = L.lo[c] + (L.hi[c] - L.lo[c]) * (sy + rng.next()) / ns;
                    // Receiver strata in a shuffled order so the two grids do not line up.
                    const int r = (sx * 7 + sy * 3 + i) % (ns * ns);
                    const V3 rp =
                        pointOn(e, (r % ns + rng.next()) / ns, (r / ns + rng.next()) / ns) +
                        n * lift;
                    const V3 w = lp - rp;
                    const double d2 = dot(w, w);
                    const double dist = std::sqrt(d2);
                    const V3 dir = w * (1.0 / dist);
                    const double cr = dot(dir, n);
                    const double cl = -dot(dir, ln);
                    if (cr <= 0.0 || cl <= 0.0) continue;
                    // The form factor between two small patches. Holding the squared distance at
                    // sampleArea or above limits one sample to 1/pi, so lights that touch the
                    // element do not leave bright specks.
                    const double g =
                        cr * cl * sampleArea / (std::numbers::pi * std::max(d2, sampleArea));
                    // The ray stops just short of the light, so the emitting face does not shadow
                    // itself; -1 means nothing was in the way.
                    if (scene.trace(rp, dir, dist - 2 * lift, e.openCell) == -1) acc += g;
                }
            }
            sum += L.emission * acc;
        }
        // This is arriving light, before the element's reflectance, which is applied in the
        // bounces and in the final sum.
        direct[i] = sum;
    });

    // Indirect light: cosine-weighted hemisphere rays, stratified; the hits are kept so every
    // bounce reuses the same estimate of the form factors.
    const int m = settings.gatherRays;
    // Rounds down to a square grid: 50 requested rays become 7 x 7 = 49.
    const int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(m))));
    const int rays = side * side;
    // One row of `rays` entries per element, holding the index of the element hit, or -1 where the
    // ray left the scene. The size is computed in size_t because the product can exceed an int.
    std::vector<int> hits(static_cast<std::size_t>(count) * rays, -1);
    parallelFor(count, settings.threads, [&](int i) {
        const Element& e = elems[i];
        const V3 n = e.normal();
        const int b = (e.axis + 1) % 3, c = (e.axis + 2) % 3;
        // Faces are axis-aligned, so the two in-plane axes serve as tangents.
        V3 tb, tc;
        tb[b] = 1.0;
        tc[c] = 1.0;
        Rng rng(settings.seed * 1000003ull + static_cast<std::uint64_t>(i) * 2ull + 1ull);
        for (int r = 0; r < rays; ++r) {
            // r picks one cell of the grid: with side 10, ray 37 falls in cell (7, 3).
            const double u1 = (r % side + rng.next()) / side;
            const double u2 = (r / side + rng.next()) / side;
            // A uniform point on the unit disc lifted onto the hemisphere. Directions then follow
            // the cosine law by themselves, so a plain average of the hits is the right estimate.
            const double rad = std::sqrt(u1);
            const double phi = 2.0 * std::numbers::pi * u2;
            const V3 dir = tb * (rad * std::cos(phi)) + tc * (rad * std::sin(phi)) +
                           n * std::sqrt(std::max(0.0, 1.0 - u1));
            // The start is spread over the face, so the result is the element's average rather
            // than its value at the centre.
            const V3 o = pointOn(e, rng.next(), rng.next()) + n * lift;
            hits[static_cast<std::size_t>(i) * rays + r] = scene.trace(o, dir, 1e30, e.openCell);
        }
    });

    std::vector<V3> indirect(count);
    std::vector<V3> reflected(count);
    // Each pass adds one more reflection: the first carries direct light reflected once. With no
    // bounces, `indirect` stays zero.
    for (int pass = 0; pass < settings.bounces; ++pass) {
        for (int i = 0; i < count; ++i) {
            // Emission is left out, since `direct` already accounts for the lights and adding it
            // would count them twice. The whole array is filled before gathering begins, so
            // threads read settled values while `indirect` is rewritten.
            reflected[i] = materials[elems[i].material].reflectance * (direct[i] + indirect[i]);
        }
        parallelFor(count, settings.threads, [&](int i) {
            V3 sum;
            for (int r = 0; r < rays; ++r) {
                const int h = hits[static_cast<std::size_t>(i) * rays + r];
                if (h >= 0) sum += reflected[h];
            }
            // Escaped rays add nothing but still count in the divisor, so open surroundings act as
            // black.
            indirect[i] = sum * (1.0 / rays);
        });
    }

    // The gathered light is a noisy estimate of a smooth field: blur it a little along each
    // plane (never across a corner, so corners keep their darkening).
    for (int pass = 0; pass < settings.smoothing; ++pass) {
        // Written to a second array, so no element averages neighbours that are already blurred.
        std::vector<V3> blurred(count);
        parallelFor(count, settings.threads, [&](int i) {
            int nb[8];
            const int k = scene.coplanarNeighbours(i, nb);
            // The element weighs as much as four neighbours: with 4 of them it keeps half of its
            // own value, with 8 a third. Without neighbours it is unchanged.
            V3 sum = indirect[i] * 4.0;
            double weight = 4.0;
            for (int j = 0; j < k; ++j) {
                sum += indirect[nb[j]];
                weight += 1.0;
            }
            blurred[i] = sum * (1.0 / weight);
        });
        indirect.swap(blurred);
    }

    std::vector<V3> result(count);
    for (int i = 0; i < count; ++i) {
        const Material& mat = materials[elems[i].material];
        // Emission enters here alone, so a light shows its own brightness plus what it reflects.
        result[i] = mat.emission + mat.reflectance * (direct[i] + indirect[i]);
    }
    return result;
}

// The exponential squeezes any brightness into 0..1 without a hard cut, and the power lifts the
// dark tones. Radiosity times exposure of 1 gives 0.632, then 0.775, then byte 198. Channel 0 goes
// to bits 16 to 23 and channel 2 to the lowest byte; the top byte stays zero.
std::uint32_t toColor(const V3& radiosity, double exposure) {
    std::uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const double lin = 1.0 - std::exp(-std::max(0.0, radiosity[ch]) * exposure);
        const double v = std::pow(lin, 1.0 / 1.8);
        const int byte = std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
        out |= static_cast<std::uint32_t>(byte) << (16 - 8 * ch);
    }
    return out;
}

}  // namespace quorvane::meshgen
