// Marches QUORVANE_LANES rays at once through a field, one field evaluation per step for all
// lanes. Deliberately without an include guard: included once per instruction set, in a
// namespace of its own and under that set's target pragma (see SurfaceFields.inl).
//
// Each lane runs marchRay's steps operation for operation: the stage a lane is in (entering,
// marching, halving, the three gradient offsets) only decides which of the results computed
// for all lanes it keeps. A lane whose ray is done writes its hit and takes the next ray, so
// the lanes stay full until the source runs dry. The hits are bit-identical to marchRay's for
// any lane count.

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

template <class Surface>
std::uint64_t marchLanes(const Surface& surface, const CastJob& job, RaySource& source) {
    constexpr std::int32_t idle = -1, entering = 0, marching = 1, halving = 2, offsetX = 3,
                           offsetY = 4, offsetZ = 5;

    // Per-lane ray state; lo doubles as marchRay's `prev` until the halving starts.
    Lanes dx = {}, dy = {}, dz = {}, farT = {}, t = {}, v = {};
    Lanes px = {}, py = {}, pz = {}, lox = {}, loy = {}, loz = {}, hix = {}, hiy = {}, hiz = {};
    Lanes gx = {}, gy = {};           // the gradient's x and y differences
    Lanes qx = {}, qy = {}, qz = {};  // where the field is wanted next
    LaneMask stage = LaneMask{} + idle;
    LaneMask halvings = {};
    LaneMask evaluations = {};
    std::uint32_t slotOf[laneCount] = {};

    const Vec3 eye = surface.eye;
    const float tolerance = surface.tolerance;
    const Lanes tol = Lanes{} + tolerance;
    const Lanes negTol = Lanes{} - tolerance;
    const Lanes stepScale = Lanes{} + surface.stepScale;
    const Lanes maxStep = Lanes{} + surface.maxStep;
    const Lanes offset = Lanes{} + 0.001f;
    const Lanes zero = {};

    std::size_t next = 0, end = 0;
    // The next ray that enters the bounding sphere; misses are written as they come.
    const auto claim = [&](std::uint32_t& slot, Vec3& d, float& t1, float& t2) {
        for (;;) {
            if (next == end && !source.take(next, end)) return false;
            slot = job.slots[next++];
            RayHit& out = job.entries[slot];
            out = RayHit{};
            const int x = static_cast<int>(slot % job.stride) * 2;
            const int y = job.bandTop + static_cast<int>(slot / job.stride) * 2;
            if (!surface.rayFor(x, y, d, t1, t2)) continue;
            out.t = t1;
            return true;
        }
    };

    // Lanes without a ray, to be given the next ones before the next evaluation.
    unsigned free = (1u << laneCount) - 1u;
    int running = 0;
    for (;;) {
        if (free != 0) {
            // New rays go in with one select per state field.
            alignas(64) float nd[3][laneCount], nf[laneCount], nt[laneCount], np[3][laneCount];
            alignas(64) std::int32_t take[laneCount] = {};
            for (int i = 0; i < laneCount; ++i) {
                if ((free >> i & 1u) == 0) continue;
                Vec3 d;
                float t1 = 0.0f, t2 = 0.0f;
                std::uint32_t slot = 0;
                if (!claim(slot, d, t1, t2)) break;  // the source is dry for every lane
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
                ++running;
            }
            if (running == 0) break;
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
                qx = m ? px : qx;
                qy = m ? py : qy;
                qz = m ? pz : qz;
                stage = m ? LaneMask{} + entering : stage;
            }
            free = 0;
        }

        const Lanes value = at(surface, qx, qy, qz);
        evaluations -= stage >= 0;

        const LaneMask isEntering = stage == entering;
        const LaneMask isMarching = stage == marching;
        const LaneMask isHalving = stage == halving;
        const LaneMask isOffsetX = stage == offsetX;
        const LaneMask isOffsetY = stage == offsetY;
        const LaneMask isOffsetZ = stage == offsetZ;

        // A halving step: the midpoint becomes the new lo or hi, and the current point.
        const LaneMask below = value < zero;
        const LaneMask toLo = isHalving & below;
        const LaneMask toHi = isHalving & ~below;
        lox = toLo ? qx : lox;
        loy = toLo ? qy : loy;
        loz = toLo ? qz : loz;
        hix = toHi ? qx : hix;
        hiy = toHi ? qy : hiy;
        hiz = toHi ? qz : hiz;
        px = isHalving ? qx : px;
        py = isHalving ? qy : py;
        pz = isHalving ? qz : pz;
        halvings -= isHalving;

        // The gradient by forward differences from the last value.
        gx = isOffsetX ? v - value : gx;
        gy = isOffsetY ? v - value : gy;
        const Lanes gz = v - value;

        v = (isEntering | isMarching | isHalving) ? value : v;

        // Entering the sphere inside the solid counts as a miss.
        const LaneMask enterMiss = isEntering & (v > zero);
        const LaneMask entered = isEntering & ~enterMiss;
        lox = entered ? px : lox;
        loy = entered ? py : loy;
        loz = entered ? pz : loz;

        // One marching step, capped at maxStep.
        const LaneMask going = entered | isMarching;
        const LaneMask stepping = going & (t < farT) & (v < negTol);
        Lanes s = -v * stepScale;
        s = s > maxStep ? maxStep : s;
        lox = stepping ? px : lox;
        loy = stepping ? py : loy;
        loz = stepping ? pz : loz;
        px = stepping ? px + dx * s : px;
        py = stepping ? py + dy * s : py;
        pz = stepping ? pz + dz * s : pz;
        t = stepping ? t + s : t;
        const LaneMask more = stepping & (t < farT);
        const LaneMask stopped = going & ~more;
        const LaneMask pastFar = t >= farT;
        const LaneMask marchMiss = stopped & pastFar;
        const LaneMask refine = stopped & ~pastFar;
        hix = refine ? px : hix;
        hiy = refine ? py : hiy;
        hiz = refine ? pz : hiz;
        halvings = refine ? LaneMask{} : halvings;

        // Halve again while the value is off the surface, at most maxBisections times.
        const LaneMask deciding = refine | isHalving;
        const LaneMask off = (v < negTol) | (v > tol);
        const LaneMask halve = deciding & off & (halvings < ImplicitSurface::maxBisections);
        const LaneMask toGradient = deciding & ~halve;
        const Lanes mx = (lox + hix) * 0.5f;
        const Lanes my = (loy + hiy) * 0.5f;
        const Lanes mz = (loz + hiz) * 0.5f;

        stage = more ? LaneMask{} + marching : stage;
        stage = halve ? LaneMask{} + halving : stage;
        stage = toGradient ? LaneMask{} + offsetX : stage;
        stage = isOffsetX ? LaneMask{} + offsetY : stage;
        stage = isOffsetY ? LaneMask{} + offsetZ : stage;
        qx = more ? px : qx;
        qy = more ? py : qy;
        qz = more ? pz : qz;
        qx = halve ? mx : qx;
        qy = halve ? my : qy;
        qz = halve ? mz : qz;
        const LaneMask shifted = toGradient | isOffsetX | isOffsetY;
        qx = shifted ? px : qx;
        qy = shifted ? py : qy;
        qz = shifted ? pz : qz;
        qx = toGradient ? px + offset : qx;
        qy = isOffsetX ? py + offset : qy;
        qz = isOffsetY ? pz + offset : qz;

        const LaneMask finished = enterMiss | marchMiss | isOffsetZ;
        free = laneBits(finished);
        if (free == 0) continue;
        stage = finished ? LaneMask{} + idle : stage;
        const unsigned hits = laneBits(isOffsetZ);
        alignas(64) float lt[laneCount], lg[3][laneCount], lp[3][laneCount];
        std::memcpy(lt, &t, sizeof lt);
        std::memcpy(lg[0], &gx, sizeof lt);
        std::memcpy(lg[1], &gy, sizeof lt);
        std::memcpy(lg[2], &gz, sizeof lt);
        std::memcpy(lp[0], &px, sizeof lt);
        std::memcpy(lp[1], &py, sizeof lt);
        std::memcpy(lp[2], &pz, sizeof lt);
        for (int i = 0; i < laneCount; ++i) {
            if ((free >> i & 1u) == 0) continue;
            RayHit& out = job.entries[slotOf[i]];
            out.t = lt[i];
            if (hits >> i & 1u) {
                const Vec3 n(lg[0][i], lg[1][i], lg[2][i]);
                const float len = n.length();
                out.normal = Vec3(n.x / len, n.y / len, n.z / len);
                out.position = Vec3(lp[0][i], lp[1][i], lp[2][i]);
                out.hit = 1;
            }
            --running;
        }
    }
    alignas(64) std::int32_t counted[laneCount];
    std::memcpy(counted, &evaluations, sizeof counted);
    std::uint64_t total = 0;
    for (const std::int32_t c : counted) total += static_cast<std::uint32_t>(c);
    return total;
}
