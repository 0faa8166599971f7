// Marches QUORVANE_LANES rays at once through a field, one field evaluation per step for all
// lanes. Deliberately without an include guard: included once per instruction set, in a
// namespace of its own and under that set's target pragma (see SurfaceFields.inl).
//
// Each lane runs marchRay's steps operation for operation, in three passes that keep every
// lane doing the same kind of work: marching (a lane whose ray stops takes the next ray, so
// the lanes stay full until the source runs dry), then halving the rays that stopped near the
// surface, then their gradients. The hits are bit-identical to marchRay's for any lane count.

// This set's copy of the fields, which the marcher calls.
#include "effects/surfaces/SurfaceFields.inl"

constexpr int laneCount = QUORVANE_LANES;
using Lanes = float __attribute__((vector_size(laneCount * sizeof(float))));
using LaneMask = std::int32_t __attribute__((vector_size(laneCount * sizeof(float))));

inline Lanes loadLanes(const float* from) {
    Lanes r;
    std::memcpy(&r, from, sizeof r);
    return r;
}

// One bit per lane whose mask is set.
inline unsigned laneBits(LaneMask m) {
#if QUORVANE_LANES == 16 && defined(__AVX512F__)
    return _mm512_test_epi32_mask(reinterpret_cast<__m512i>(m), reinterpret_cast<__m512i>(m));
#elif QUORVANE_LANES == 8 && defined(__AVX__)
    return static_cast<unsigned>(_mm256_movemask_ps(reinterpret_cast<__m256>(m)));
#elif QUORVANE_LANES == 4 && defined(__SSE__)
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#else
    unsigned bits = 0;
    for (int i = 0; i < laneCount; ++i) bits |= (m[i] != 0 ? 1u : 0u) << i;
    return bits;
#endif
}

// What the marching pass leaves for the halving and gradient passes.
struct StoppedRay {
    std::uint32_t slot;
    float t;             // the unrefined ray parameter the hit keeps
    float v;             // the last field value
    float p[3];          // the current point
    float lo[3], hi[3];  // the bracket (halving only)
};

inline void storeLanes(float* to, Lanes v) { std::memcpy(to, &v, sizeof v); }

template <class Surface>
std::uint64_t marchLanes(const Surface& surface, const CastJob& job, RaySource& source) {
    const Vec3 eye = surface.eye;
    const Lanes tol = Lanes{} + surface.tolerance;
    const Lanes negTol = Lanes{} - surface.tolerance;
    const Lanes stepScale = Lanes{} + surface.stepScale;
    const Lanes maxStep = Lanes{} + surface.maxStep;
    const unsigned allLanes = (1u << laneCount) - 1u;
    LaneMask evaluations = {};
    std::vector<StoppedRay> halving, gradient;

    // ---- marching: each lane steps its ray until it leaves the bound or comes near the
    // surface; lanes take new rays as theirs stop ----
    {
        Lanes dx = {}, dy = {}, dz = {}, farT = {}, t = {}, v = {};
        Lanes px = {}, py = {}, pz = {}, lx = {}, ly = {}, lz = {};  // l: the previous point
        LaneMask active = {}, fresh = {};
        std::uint32_t slotOf[laneCount] = {};
        std::size_t next = 0, end = 0;
        unsigned free = allLanes;
        bool dry = false;
        for (;;) {
            if (free != 0 && !dry) {
                alignas(64) float nd[3][laneCount], nf[laneCount], nt[laneCount], np[3][laneCount];
                alignas(64) std::int32_t take[laneCount] = {};
                for (int i = 0; i < laneCount && !dry; ++i) {
                    if ((free >> i & 1u) == 0) continue;
                    for (;;) {
                        if (next == end && !source.take(next, end)) {
                            dry = true;
                            break;
                        }
                        const std::uint32_t slot = job.slots[next++];
                        RayHit& out = job.entries[slot];
                        out = RayHit{};
                        const int x = static_cast<int>(slot % job.stride) * 2;
                        const int y = job.bandTop + static_cast<int>(slot / job.stride) * 2;
                        Vec3 d;
                        float t1 = 0.0f, t2 = 0.0f;
                        if (!surface.rayFor(x, y, d, t1, t2)) continue;
                        out.t = t1;
                        const Vec3 p = eye + d * t1;
                        nd[0][i] = d.x;
                        nd[1][i] = d.y;
                        nd[2][i] = d.z;
                        nf[i] = t2;
                        nt[i] = t1;
                        np[0][i] = p.x;
                        np[1][i] = p.y;
                        np[2][i] = p.z;
                        take[i] = -1;
                        slotOf[i] = slot;
                        break;
                    }
                }
                LaneMask m;
                std::memcpy(&m, take, sizeof m);
                if (laneBits(m) != 0) {
                    dx = m ? loadLanes(nd[0]) : dx;
                    dy = m ? loadLanes(nd[1]) : dy;
                    dz = m ? loadLanes(nd[2]) : dz;
                    farT = m ? loadLanes(nf) : farT;
                    t = m ? loadLanes(nt) : t;
                    px = m ? loadLanes(np[0]) : px;
                    py = m ? loadLanes(np[1]) : py;
                    pz = m ? loadLanes(np[2]) : pz;
                    active |= m;
                    fresh = m;
                }
            }
            if (laneBits(active) == 0) break;

            v = at(surface, px, py, pz);
            evaluations -= active;
            // Entering the sphere inside the solid counts as a miss; else the entry point is
            // the first previous point.
            const LaneMask enterMiss = fresh & (v > Lanes{});
            lx = fresh ? px : lx;
            ly = fresh ? py : ly;
            lz = fresh ? pz : lz;
            fresh = LaneMask{};
            const LaneMask stepping = active & ~enterMiss & (t < farT) & (v < negTol);
            Lanes s = -v * stepScale;
            s = s > maxStep ? maxStep : s;
            lx = stepping ? px : lx;
            ly = stepping ? py : ly;
            lz = stepping ? pz : lz;
            px = stepping ? px + dx * s : px;
            py = stepping ? py + dy * s : py;
            pz = stepping ? pz + dz * s : pz;
            t = stepping ? t + s : t;
            const LaneMask stopped = active & ~(stepping & (t < farT));
            free = laneBits(stopped);
            if (free == 0) continue;

            // Rays that stopped: a miss past the bound, or near the surface for halving.
            active &= ~stopped;
            const unsigned missed = laneBits(enterMiss | (t >= farT));
            alignas(64) float lt[laneCount], lv[laneCount], lp[3][laneCount], ll[3][laneCount];
            storeLanes(lt, t);
            storeLanes(lv, v);
            storeLanes(lp[0], px);
            storeLanes(lp[1], py);
            storeLanes(lp[2], pz);
            storeLanes(ll[0], lx);
            storeLanes(ll[1], ly);
            storeLanes(ll[2], lz);
            const float tolerance = surface.tolerance;
            for (int i = 0; i < laneCount; ++i) {
                if ((free >> i & 1u) == 0) continue;
                if (missed >> i & 1u) {
                    job.entries[slotOf[i]].t = lt[i];
                    continue;
                }
                StoppedRay r{slotOf[i],
                             lt[i],
                             lv[i],
                             {lp[0][i], lp[1][i], lp[2][i]},
                             {ll[0][i], ll[1][i], ll[2][i]},
                             {lp[0][i], lp[1][i], lp[2][i]}};
                const bool off = r.v < -tolerance || r.v > tolerance;
                (off ? halving : gradient).push_back(r);
            }
        }
    }

    // ---- halving between the last point outside and the first one near or inside ----
    {
        Lanes lx = {}, ly = {}, lz = {}, hx = {}, hy = {}, hz = {}, px = {}, py = {}, pz = {};
        Lanes v = {};
        LaneMask halvings = {}, active = {};
        std::uint32_t index[laneCount] = {};
        std::size_t next = 0;
        unsigned free = allLanes;
        for (;;) {
            if (free != 0 && next < halving.size()) {
                alignas(64) float nl[3][laneCount], nh[3][laneCount];
                alignas(64) std::int32_t take[laneCount] = {};
                for (int i = 0; i < laneCount && next < halving.size(); ++i) {
                    if ((free >> i & 1u) == 0) continue;
                    const StoppedRay& r = halving[next];
                    for (int k = 0; k < 3; ++k) {
                        nl[k][i] = r.lo[k];
                        nh[k][i] = r.hi[k];
                    }
                    take[i] = -1;
                    index[i] = static_cast<std::uint32_t>(next++);
                }
                LaneMask m;
                std::memcpy(&m, take, sizeof m);
                lx = m ? loadLanes(nl[0]) : lx;
                ly = m ? loadLanes(nl[1]) : ly;
                lz = m ? loadLanes(nl[2]) : lz;
                hx = m ? loadLanes(nh[0]) : hx;
                hy = m ? loadLanes(nh[1]) : hy;
                hz = m ? loadLanes(nh[2]) : hz;
                halvings = m ? LaneMask{} : halvings;
                active |= m;
            }
            if (laneBits(active) == 0) break;

            const Lanes mx = (lx + hx) * 0.5f;
            const Lanes my = (ly + hy) * 0.5f;
            const Lanes mz = (lz + hz) * 0.5f;
            v = at(surface, mx, my, mz);
            evaluations -= active;
            const LaneMask below = v < Lanes{};
            lx = below ? mx : lx;
            ly = below ? my : ly;
            lz = below ? mz : lz;
            hx = below ? hx : mx;
            hy = below ? hy : my;
            hz = below ? hz : mz;
            px = mx;
            py = my;
            pz = mz;
            halvings -= LaneMask{} - 1;
            const LaneMask off = (v < negTol) | (v > tol);
            const LaneMask stopped = active & ~(off & (halvings < ImplicitSurface::maxBisections));
            free = laneBits(stopped);
            if (free == 0) continue;
            active &= ~stopped;
            alignas(64) float lv[laneCount], lp[3][laneCount];
            storeLanes(lv, v);
            storeLanes(lp[0], px);
            storeLanes(lp[1], py);
            storeLanes(lp[2], pz);
            for (int i = 0; i < laneCount; ++i) {
                if ((free >> i & 1u) == 0) continue;
                StoppedRay r = halving[index[i]];
                r.v = lv[i];
                r.p[0] = lp[0][i];
                r.p[1] = lp[1][i];
                r.p[2] = lp[2][i];
                gradient.push_back(r);
            }
        }
    }

    // ---- the gradient by forward differences from the last value, and the hits ----
    std::uint64_t total = 0;
    const Lanes offset = Lanes{} + 0.001f;
    for (std::size_t first = 0; first < gradient.size(); first += laneCount) {
        const std::size_t count = std::min<std::size_t>(laneCount, gradient.size() - first);
        alignas(64) float nv[laneCount] = {}, np[3][laneCount] = {};
        for (std::size_t i = 0; i < count; ++i) {
            const StoppedRay& r = gradient[first + i];
            nv[i] = r.v;
            np[0][i] = r.p[0];
            np[1][i] = r.p[1];
            np[2][i] = r.p[2];
        }
        const Lanes v = loadLanes(nv);
        const Lanes px = loadLanes(np[0]), py = loadLanes(np[1]), pz = loadLanes(np[2]);
        alignas(64) float g[3][laneCount];
        storeLanes(g[0], v - at(surface, px + offset, py, pz));
        storeLanes(g[1], v - at(surface, px, py + offset, pz));
        storeLanes(g[2], v - at(surface, px, py, pz + offset));
        total += 3 * count;
        for (std::size_t i = 0; i < count; ++i) {
            const StoppedRay& r = gradient[first + i];
            const Vec3 n(g[0][i], g[1][i], g[2][i]);
            const float len = n.length();
            RayHit& out = job.entries[r.slot];
            out.t = r.t;
            out.normal = Vec3(n.x / len, n.y / len, n.z / len);
            out.position = Vec3(r.p[0], r.p[1], r.p[2]);
            out.hit = 1;
        }
    }

    alignas(64) std::int32_t counted[laneCount];
    std::memcpy(counted, &evaluations, sizeof counted);
    for (const std::int32_t c : counted) total += static_cast<std::uint32_t>(c);
    return total;
}
