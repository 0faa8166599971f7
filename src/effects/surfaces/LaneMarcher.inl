// Marches QUORVANE_LANES rays at once through a field, one field evaluation per step for all
// lanes. Deliberately without an include guard: included once per instruction set, in a
// namespace of its own and under that set's target pragma (see SurfaceFields.inl).
//
// Each lane runs marchRay's steps operation for operation, in three passes that keep every
// lane doing the same kind of work: marching (a lane whose ray stops takes the next ray, so
// the lanes stay full until the source runs dry), then halving the rays that stopped near the
// surface, then their gradients. Rays move between the passes through queues of one array per
// field, in and out of lanes with expand and compress (one instruction each with AVX-512).
// The ray set-up is vectorised too. The hits are bit-identical to marchRay's for any lane
// count.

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

inline void storeLanes(float* to, Lanes v) { std::memcpy(to, &v, sizeof v); }

inline Lanes sqrtLanes(Lanes v) {
#if QUORVANE_LANES == 16  // compiled under the AVX-512F target only
    // The zero-masked form: the plain one reads an undefined register GCC warns about.
    return reinterpret_cast<Lanes>(_mm512_maskz_sqrt_ps(0xFFFF, reinterpret_cast<__m512>(v)));
#elif QUORVANE_LANES == 8  // compiled under the AVX2 target only
    return reinterpret_cast<Lanes>(_mm256_sqrt_ps(reinterpret_cast<__m256>(v)));
#elif QUORVANE_LANES == 4 && defined(__SSE__)
    return reinterpret_cast<Lanes>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#elif QUORVANE_LANES == 4 && defined(__wasm_simd128__)
    return reinterpret_cast<Lanes>(wasm_f32x4_sqrt(reinterpret_cast<v128_t>(v)));
#else
    for (int i = 0; i < laneCount; ++i) v[i] = std::sqrt(v[i]);
    return v;
#endif
}

// The lanes of `mask` take consecutive values from `from` (which has laneCount readable
// floats), the others keep theirs.
inline Lanes expandInto(Lanes old, unsigned mask, const float* from) {
#if QUORVANE_LANES == 16  // compiled under the AVX-512F target only
    return reinterpret_cast<Lanes>(_mm512_mask_expand_ps(
        reinterpret_cast<__m512>(old), static_cast<__mmask16>(mask), _mm512_loadu_ps(from)));
#else
    alignas(64) float r[laneCount];
    storeLanes(r, old);
    int k = 0;
    for (int i = 0; i < laneCount; ++i) {
        if (mask >> i & 1u) r[i] = from[k++];
    }
    return loadLanes(r);
#endif
}

// Writes the lanes of `mask`, in order, to consecutive floats at `to` (which has room for
// laneCount).
inline void compressTo(float* to, unsigned mask, Lanes v) {
#if QUORVANE_LANES == 16  // compiled under the AVX-512F target only
    _mm512_storeu_ps(
        to, _mm512_maskz_compress_ps(static_cast<__mmask16>(mask), reinterpret_cast<__m512>(v)));
#else
    alignas(64) float r[laneCount];
    storeLanes(r, v);
    int k = 0;
    for (int i = 0; i < laneCount; ++i) {
        if (mask >> i & 1u) to[k++] = r[i];
    }
#endif
}

// The mask of the lanes whose bits are set.
inline LaneMask maskOf(unsigned bits) {
    LaneMask lane;
    for (int i = 0; i < laneCount; ++i) lane[i] = 1 << i;
    return ((LaneMask{} + static_cast<std::int32_t>(bits)) & lane) != 0;
}

inline int countOf(unsigned bits) { return __builtin_popcount(bits); }

// The lowest `n` set bits of `bits`.
inline unsigned lowestBits(unsigned bits, int n) {
    unsigned m = 0;
    for (; n > 0 && bits != 0; --n) {
        const unsigned b = bits & (0u - bits);
        m |= b;
        bits ^= b;
    }
    return m;
}

// Rays between passes: one array per field, with room for a full vector past the end.
template <int Fields>
struct RayQueue {
    std::vector<float> field[Fields];
    std::size_t size = 0;
    std::size_t first = 0;  // taken so far

    std::size_t waiting() const { return size - first; }
    // Room for `more` entries written by whole vectors.
    void makeRoom(std::size_t more) {
        const std::size_t need = size + more + laneCount;
        if (field[0].size() >= need) return;
        for (auto& f : field) f.resize(need * 2);
    }
    // Moves the waiting entries to the front.
    void compact() {
        if (first == 0) return;
        for (auto& f : field) std::copy(f.begin() + first, f.begin() + size, f.begin());
        size -= first;
        first = 0;
    }
    // Appends the lanes of `mask` to field k; `added` then counts them in.
    void put(int k, unsigned mask, Lanes v) { compressTo(field[k].data() + size, mask, v); }
    void added(unsigned mask) { size += static_cast<std::size_t>(countOf(mask)); }
    // The lanes of `mask` take the next waiting entries of field k; `taken` then moves on.
    Lanes take(int k, unsigned mask, Lanes old) const {
        return expandInto(old, mask, field[k].data() + first);
    }
    void taken(unsigned mask) { first += static_cast<std::size_t>(countOf(mask)); }
};

// One bit per lane whose mask is set.
inline unsigned laneBits(LaneMask m) {
#if QUORVANE_LANES == 16  // compiled under the AVX-512F target only
    return _mm512_test_epi32_mask(reinterpret_cast<__m512i>(m), reinterpret_cast<__m512i>(m));
#elif QUORVANE_LANES == 8  // compiled under the AVX2 target only
    return static_cast<unsigned>(_mm256_movemask_ps(reinterpret_cast<__m256>(m)));
#elif QUORVANE_LANES == 4 && defined(__SSE__)
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#elif QUORVANE_LANES == 4 && defined(__wasm_simd128__)
    return static_cast<unsigned>(wasm_i32x4_bitmask(reinterpret_cast<v128_t>(m)));
#else
    unsigned bits = 0;
    for (int i = 0; i < laneCount; ++i) bits |= (m[i] != 0 ? 1u : 0u) << i;
    return bits;
#endif
}

struct MarchLimits {
    Lanes tol, negTol, stepScale, maxStep;
};

// A vector of marching rays: direction, far end, parameter, point, the previous point, slot.
struct MarchGroup {
    Lanes dx = {}, dy = {}, dz = {}, farT = {}, t = {}, slot = {};
    Lanes px = {}, py = {}, pz = {}, lx = {}, ly = {}, lz = {};
    unsigned active = 0;                     // lanes with a ray
    unsigned fresh = 0;                      // lanes whose ray has not been evaluated yet
    unsigned free = (1u << laneCount) - 1u;  // lanes waiting for a ray

    // Free lanes take the next set-up rays, as many as there are.
    void fill(RayQueue<9>& pending) {
        const unsigned m =
            lowestBits(free, static_cast<int>(std::min<std::size_t>(
                                 pending.waiting(), static_cast<std::size_t>(laneCount))));
        free = 0;
        fresh = m;
        if (m == 0) return;
        pending.makeRoom(0);
        dx = pending.take(0, m, dx);
        dy = pending.take(1, m, dy);
        dz = pending.take(2, m, dz);
        farT = pending.take(3, m, farT);
        t = pending.take(4, m, t);
        px = pending.take(5, m, px);
        py = pending.take(6, m, py);
        pz = pending.take(7, m, pz);
        slot = pending.take(8, m, slot);
        pending.taken(m);
        active |= m;
    }

    // One marching step from field value v; returns the lanes whose ray stopped.
    unsigned advance(Lanes v, const MarchLimits& k) {
        const LaneMask isFresh = maskOf(fresh);
        // Entering the sphere inside the solid counts as a miss; else the entry point is the
        // first previous point.
        enterMiss = isFresh & (v > Lanes{});
        lx = isFresh ? px : lx;
        ly = isFresh ? py : ly;
        lz = isFresh ? pz : lz;
        fresh = 0;
        const LaneMask stepping = maskOf(active) & ~enterMiss & (t < farT) & (v < k.negTol);
        Lanes s = -v * k.stepScale;
        s = s > k.maxStep ? k.maxStep : s;
        lx = stepping ? px : lx;
        ly = stepping ? py : ly;
        lz = stepping ? pz : lz;
        px = stepping ? px + dx * s : px;
        py = stepping ? py + dy * s : py;
        pz = stepping ? pz + dz * s : pz;
        t = stepping ? t + s : t;
        return active & ~laneBits(stepping & (t < farT));
    }

    // Hands the stopped rays on: a miss past the bound is written, a ray near the surface
    // goes to halving, or straight to the gradient when already within the tolerance.
    void retire(unsigned stopped, Lanes v, const MarchLimits& k, const CastJob& job,
                RayQueue<8>& halving, RayQueue<6>& gradient) {
        active &= ~stopped;
        free = stopped;
        const unsigned missed = stopped & laneBits(enterMiss | (t >= farT));
        const unsigned off = laneBits((v < k.negTol) | (v > k.tol));
        if (missed != 0) {
            alignas(64) float lt[laneCount], ls[laneCount];
            storeLanes(lt, t);
            storeLanes(ls, slot);
            for (int i = 0; i < laneCount; ++i) {
                if ((missed >> i & 1u) == 0) continue;
                std::uint32_t s;
                std::memcpy(&s, ls + i, sizeof s);
                job.entries[s].t = lt[i];
            }
        }
        const unsigned toHalve = stopped & ~missed & off;
        const unsigned toGradient = stopped & ~missed & ~off;
        if (toHalve != 0) {
            halving.makeRoom(laneCount);
            halving.put(0, toHalve, slot);
            halving.put(1, toHalve, t);
            halving.put(2, toHalve, lx);
            halving.put(3, toHalve, ly);
            halving.put(4, toHalve, lz);
            halving.put(5, toHalve, px);
            halving.put(6, toHalve, py);
            halving.put(7, toHalve, pz);
            halving.added(toHalve);
        }
        if (toGradient != 0) {
            gradient.makeRoom(laneCount);
            gradient.put(0, toGradient, slot);
            gradient.put(1, toGradient, t);
            gradient.put(2, toGradient, v);
            gradient.put(3, toGradient, px);
            gradient.put(4, toGradient, py);
            gradient.put(5, toGradient, pz);
            gradient.added(toGradient);
        }
    }

    LaneMask enterMiss = {};
};

// A vector of rays being halved: the bracket lo and hi, slot and parameter.
struct HalvingGroup {
    Lanes lx = {}, ly = {}, lz = {}, hx = {}, hy = {}, hz = {}, slot = {}, t = {};
    LaneMask halvings = {};
    unsigned active = 0;
    unsigned free = (1u << laneCount) - 1u;

    void fill(RayQueue<8>& halving) {
        if (free == 0 || halving.waiting() == 0) return;
        const unsigned m =
            lowestBits(free, static_cast<int>(std::min<std::size_t>(
                                 halving.waiting(), static_cast<std::size_t>(laneCount))));
        free = 0;
        halving.makeRoom(0);
        slot = halving.take(0, m, slot);
        t = halving.take(1, m, t);
        lx = halving.take(2, m, lx);
        ly = halving.take(3, m, ly);
        lz = halving.take(4, m, lz);
        hx = halving.take(5, m, hx);
        hy = halving.take(6, m, hy);
        hz = halving.take(7, m, hz);
        halving.taken(m);
        halvings = maskOf(m) ? LaneMask{} : halvings;
        active |= m;
    }

    // One halving with the value v at the midpoint m; rays that are done go to the gradient.
    void halve(Lanes v, Lanes mx, Lanes my, Lanes mz, const MarchLimits& k, RayQueue<6>& gradient) {
        const LaneMask below = v < Lanes{};
        lx = below ? mx : lx;
        ly = below ? my : ly;
        lz = below ? mz : lz;
        hx = below ? hx : mx;
        hy = below ? hy : my;
        hz = below ? hz : mz;
        halvings -= LaneMask{} - 1;
        const LaneMask off = (v < k.negTol) | (v > k.tol);
        const unsigned stopped =
            active & ~laneBits(off & (halvings < ImplicitSurface::maxBisections));
        if (stopped == 0) return;
        active &= ~stopped;
        free = stopped;
        gradient.makeRoom(laneCount);
        gradient.put(0, stopped, slot);
        gradient.put(1, stopped, t);
        gradient.put(2, stopped, v);
        gradient.put(3, stopped, mx);
        gradient.put(4, stopped, my);
        gradient.put(5, stopped, mz);
        gradient.added(stopped);
    }
};

// Sets up the rays of the next run of slots from the source into `pending`: direction, far
// end, start parameter, start point, slot. Rays that miss the bounding sphere are written
// straight away. False when the source is dry.
inline bool setUpRays(const CastJob& job, RaySource& source, RayQueue<9>& pending) {
    std::size_t begin = 0, end = 0;
    if (!source.take(begin, end)) return false;
    const RayCamera& camera = job.camera;
    const Vec3 eye = camera.eye;
    const float hw = static_cast<float>(camera.halfWidth);
    const float hh = static_cast<float>(camera.halfHeight);
    const float c = eye.dot(eye) - job.tuning.radiusSquared;
    for (std::size_t block = begin; block < end; block += laneCount) {
        const int n = static_cast<int>(std::min<std::size_t>(laneCount, end - block));
        alignas(64) std::int32_t xs[laneCount] = {}, ys[laneCount] = {};
        alignas(64) std::uint32_t slots[laneCount] = {};
        for (int i = 0; i < n; ++i) {
            const std::uint32_t slot = job.slots[block + static_cast<std::size_t>(i)];
            job.entries[slot] = RayHit{};
            slots[i] = slot;
            xs[i] = static_cast<std::int32_t>(slot % job.stride) * 2 - camera.halfWidth;
            ys[i] = camera.halfHeight -
                    (job.bandTop + static_cast<std::int32_t>(slot / job.stride) * 2);
        }
        LaneMask xi, yi;
        std::memcpy(&xi, xs, sizeof xi);
        std::memcpy(&yi, ys, sizeof yi);
        const Lanes u = __builtin_convertvector(xi, Lanes) * camera.invProjX / hw;
        const Lanes v = __builtin_convertvector(yi, Lanes) * camera.invProjY / hh;
        const Lanes dx = u * camera.right.x + v * camera.up.x - camera.back.x;
        const Lanes dy = u * camera.right.y + v * camera.up.y - camera.back.y;
        const Lanes dz = u * camera.right.z + v * camera.up.z - camera.back.z;
        const Lanes a = dx * dx + dy * dy + dz * dz;
        const Lanes b = 2.0f * (dx * eye.x + dy * eye.y + dz * eye.z);
        const Lanes disc = b * b - 4.0f * a * c;
        const LaneMask inside = disc > Lanes{};
        const Lanes root = sqrtLanes(inside ? disc : Lanes{});
        Lanes t1 = (-b - root) / (2.0f * a);
        t1 = t1 < Lanes{} ? Lanes{} : t1;  // camera inside the sphere
        const Lanes t2 = (root - b) / (2.0f * a);
        // Otherwise the ray misses the sphere or the sphere lies behind the camera.
        const unsigned hits = laneBits(inside & (t2 > Lanes{})) & ((1u << n) - 1u);
        if (hits == 0) continue;
        Lanes slotLanes;
        std::memcpy(&slotLanes, slots, sizeof slotLanes);
        pending.makeRoom(laneCount);
        pending.put(0, hits, dx);
        pending.put(1, hits, dy);
        pending.put(2, hits, dz);
        pending.put(3, hits, t2);
        pending.put(4, hits, t1);
        pending.put(5, hits, eye.x + dx * t1);
        pending.put(6, hits, eye.y + dy * t1);
        pending.put(7, hits, eye.z + dz * t1);
        pending.put(8, hits, slotLanes);
        pending.added(hits);
    }
    return true;
}

template <class Surface>
std::uint64_t marchLanes(const Surface& surface, const CastJob& job, RaySource& source) {
    const Lanes tol = Lanes{} + job.tuning.tolerance;
    const Lanes negTol = Lanes{} - job.tuning.tolerance;
    const Lanes stepScale = Lanes{} + job.tuning.stepScale;
    const Lanes maxStep = Lanes{} + job.tuning.maxStep;
    std::uint64_t evaluations = 0;

    // Rays set up and waiting to march: direction, far end, start parameter, start point, slot.
    RayQueue<9> pending;
    // Rays that stopped near the surface off the tolerance: slot, t, the bracket lo and hi.
    RayQueue<8> halving;
    // Rays whose point is final: slot, t, last value, point.
    RayQueue<6> gradient;

    // ---- marching: each lane steps its ray until it leaves the bound or comes near the
    // surface; lanes take new rays as theirs stop. Two groups of lanes march side by side so
    // that the CPU overlaps their field evaluations. ----
    {
        const MarchLimits limits{tol, negTol, stepScale, maxStep};
        MarchGroup a, b;
        bool dry = false;
        const auto fill = [&](MarchGroup& g) {
            if (g.free == 0) return;
            while (!dry && pending.waiting() < static_cast<std::size_t>(countOf(g.free))) {
                pending.compact();
                dry = !setUpRays(job, source, pending);
            }
            g.fill(pending);
        };
        for (;;) {
            fill(a);
            fill(b);
            if ((a.active | b.active) == 0) break;
            const Lanes va = at(surface, a.px, a.py, a.pz);
            const Lanes vb = at(surface, b.px, b.py, b.pz);
            evaluations += static_cast<std::uint64_t>(countOf(a.active) + countOf(b.active));
            const unsigned stoppedA = a.advance(va, limits);
            const unsigned stoppedB = b.advance(vb, limits);
            if (stoppedA != 0) a.retire(stoppedA, va, limits, job, halving, gradient);
            if (stoppedB != 0) b.retire(stoppedB, vb, limits, job, halving, gradient);
        }
    }

    // ---- halving between the last point outside and the first one near or inside, two
    // groups side by side ----
    {
        const MarchLimits limits{tol, negTol, stepScale, maxStep};
        HalvingGroup a, b;
        for (;;) {
            a.fill(halving);
            b.fill(halving);
            if ((a.active | b.active) == 0) break;
            const Lanes mxa = (a.lx + a.hx) * 0.5f, mya = (a.ly + a.hy) * 0.5f,
                        mza = (a.lz + a.hz) * 0.5f;
            const Lanes mxb = (b.lx + b.hx) * 0.5f, myb = (b.ly + b.hy) * 0.5f,
                        mzb = (b.lz + b.hz) * 0.5f;
            const Lanes va = at(surface, mxa, mya, mza);
            const Lanes vb = at(surface, mxb, myb, mzb);
            evaluations += static_cast<std::uint64_t>(countOf(a.active) + countOf(b.active));
            a.halve(va, mxa, mya, mza, limits, gradient);
            b.halve(vb, mxb, myb, mzb, limits, gradient);
        }
    }

    // ---- the gradient by forward differences from the last value, and the hits ----
    const Lanes offset = Lanes{} + 0.001f;
    gradient.makeRoom(0);
    for (std::size_t first = 0; first < gradient.size; first += laneCount) {
        const int n = static_cast<int>(std::min<std::size_t>(laneCount, gradient.size - first));
        const float* column[6];
        for (int k = 0; k < 6; ++k) column[k] = gradient.field[k].data() + first;
        const Lanes v = loadLanes(column[2]);
        const Lanes px = loadLanes(column[3]), py = loadLanes(column[4]), pz = loadLanes(column[5]);
        const Lanes gx = v - at(surface, px + offset, py, pz);
        const Lanes gy = v - at(surface, px, py + offset, pz);
        const Lanes gz = v - at(surface, px, py, pz + offset);
        evaluations += 3u * static_cast<std::uint64_t>(n);
        const Lanes len = sqrtLanes(gx * gx + gy * gy + gz * gz);
        alignas(64) float nx[laneCount], ny[laneCount], nz[laneCount];
        storeLanes(nx, gx / len);
        storeLanes(ny, gy / len);
        storeLanes(nz, gz / len);
        const float* slots = column[0];
        const float* ts = column[1];
        const float* x = column[3];
        const float* y = column[4];
        const float* z = column[5];
        for (int i = 0; i < n; ++i) {
            std::uint32_t s;
            std::memcpy(&s, slots + i, sizeof s);
            RayHit& out = job.entries[s];
            out.t = ts[i];
            out.position = Vec3(x[i], y[i], z[i]);
            out.normal = Vec3(nx[i], ny[i], nz[i]);
            out.hit = 1;
        }
    }
    return evaluations;
}
