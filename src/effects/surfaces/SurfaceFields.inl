// The fields of the eight surfaces, written once for one float and for a vector of lanes.
//
// Deliberately without an include guard: the ray caster includes this file once per
// instruction set, each time in a namespace of its own and under that set's target pragma, so
// every copy is compiled for its own CPU and none can stand in for another at link time.
// The includer provides <cmath>, <cstring>, <type_traits>, GradientNoise.h and the surface
// classes (and <wasm_simd128.h> when built for WebAssembly SIMD).
//
// Every lane goes through exactly the IEEE operations of the one-float form, in the same
// order, so a lane's value equals the scalar value bit for bit. The build turns off fused
// multiply-add contraction, which would round a * b + c once instead of twice.

template <class T>
inline constexpr bool isOneFloat = std::is_same_v<T, float>;

template <class T>
using MaskOf = decltype(T{} < T{});

template <class T>
inline T absOf(T a) {
    if constexpr (isOneFloat<T>) {
        return std::fabs(a);
    } else {
        return reinterpret_cast<T>(reinterpret_cast<MaskOf<T>>(a) & 0x7FFFFFFF);
    }
}
template <class T>
inline T minOf(T a, T b) {
    return b < a ? b : a;
}
template <class T>
inline T maxOf(T a, T b) {
    return a < b ? b : a;
}

// Blob falloff: s cubed inside, zero outside.
template <class T>
inline T blob(T s) {
    const T zero = {};
    return s > zero ? s * s * s : zero;
}

template <class T>
inline T pow8(T s) {
    const T s2 = s * s;
    const T s4 = s2 * s2;
    return s4 * s4;
}

// Entry `index` of a 16-entry table in every lane: one permute where the lanes are wide
// enough to hold the table. With WebAssembly SIMD, four byte swizzles, one per quarter of the
// table: a swizzle gives zero for a byte index past its 16 bytes, so exactly one quarter
// contributes each lane's bits. clang has no run-time shuffle of these vectors elsewhere:
// there (the sanitizer build) a loop gives the same entries.
template <class T>
inline T lookup16(const float (&table)[16], MaskOf<T> index) {
    T r;
#if defined(__wasm_simd128__)
    if constexpr (sizeof(T) == 16) {
        // Byte k of lane i: 4 * index[i] + k, at most 63.
        const v128_t at =
            wasm_i32x4_add(wasm_i32x4_mul(wasm_i32x4_shl(reinterpret_cast<v128_t>(index & 15), 2),
                                          wasm_i32x4_splat(0x01010101)),
                           wasm_i32x4_splat(0x03020100));
        const v128_t sixteen = wasm_i8x16_splat(16);
        const v128_t at1 = wasm_i8x16_sub(at, sixteen);
        const v128_t at2 = wasm_i8x16_sub(at1, sixteen);
        const v128_t at3 = wasm_i8x16_sub(at2, sixteen);
        const v128_t bits =
            wasm_v128_or(wasm_v128_or(wasm_i8x16_swizzle(wasm_v128_load(table), at),
                                      wasm_i8x16_swizzle(wasm_v128_load(table + 4), at1)),
                         wasm_v128_or(wasm_i8x16_swizzle(wasm_v128_load(table + 8), at2),
                                      wasm_i8x16_swizzle(wasm_v128_load(table + 12), at3)));
        return reinterpret_cast<T>(bits);
    }
#endif
#if !defined(__clang__)
    if constexpr (sizeof(T) == 64) {
        std::memcpy(&r, table, sizeof r);
        return __builtin_shuffle(r, index);
    } else if constexpr (sizeof(T) == 32) {
        T lo, hi;
        std::memcpy(&lo, table, sizeof lo);
        std::memcpy(&hi, table + 8, sizeof hi);
        return __builtin_shuffle(lo, hi, index);
    }
#endif
    for (unsigned k = 0; k < sizeof(T) / sizeof(float); ++k) r[k] = table[index[k] & 15];
    return r;
}

// gradientNoise: the lattice gradients per lane from the 16 the hash can reach, the
// arithmetic as in the scalar form.
template <class T>
inline T noise(const NoiseTables& tables, const NoiseLattice& lattice, T u, T v) {
    if constexpr (isOneFloat<T>) {
        return gradientNoise(tables, u, v);
    } else {
        using M = MaskOf<T>;
        const T zero = {};
        const T limit = zero + 16777216.0f;
        const M ok = (absOf(u) < limit) & (absOf(v) < limit);
        const T uu = ok ? u : zero;
        const T vv = ok ? v : zero;
        const M i = __builtin_convertvector(uu, M) + (uu < zero);
        const M j = __builtin_convertvector(vv, M) + (vv < zero);
        const T fu = uu - __builtin_convertvector(i, T);
        const T fv = vv - __builtin_convertvector(j, T);
        const M m0 = i & 3;
        const M m1 = (i + 1) & 3;
        const M n0 = (j & 3) << 2;
        const M n1 = ((j + 1) & 3) << 2;
        const T g00x = lookup16<T>(lattice.gx, n0 | m0);
        const T g00y = lookup16<T>(lattice.gy, n0 | m0);
        const T g10x = lookup16<T>(lattice.gx, n0 | m1);
        const T g10y = lookup16<T>(lattice.gy, n0 | m1);
        const T g01x = lookup16<T>(lattice.gx, n1 | m0);
        const T g01y = lookup16<T>(lattice.gy, n1 | m0);
        const T g11x = lookup16<T>(lattice.gx, n1 | m1);
        const T g11y = lookup16<T>(lattice.gy, n1 | m1);
        const T e00 = g00x * fu + g00y * fv;
        const T e10 = g10x * (fu - 1.0f) + g10y * fv;
        const T e01 = g01x * fu + g01y * (fv - 1.0f);
        const T e11 = g11x * (fu - 1.0f) + g11y * (fv - 1.0f);
        const T su = fu * fu * (3.0f - 2.0f * fu);
        const T sv = fv * fv * (3.0f - 2.0f * fv);
        const T r = e00 * (1.0f - su) * (1.0f - sv) + e10 * su * (1.0f - sv) +
                    e01 * (1.0f - su) * sv + e11 * su * sv;
        return ok ? r : zero;
    }
}

template <class T>
inline T at(const NoisyBlobs& s, T x, T y, T z) {
    T sum = T{} + 0.0f;
    for (const Vec3& c : s.centres) {
        const T dx = x - c.x;
        const T dy = y - c.y;
        const T dz = z - c.z;
        sum += blob(1.0f - (dx * dx + dy * dy + dz * dz));
    }
    return sum - 0.2f + 0.2f * noise(s.noise, s.lattice, 4.0f * (x + y), 4.0f * (y + z));
}

template <class T>
inline T at(const RingCluster& s, T x, T y, T z) {
    const T dx = absOf(x) - s.offset;
    const T dy = absOf(y) - s.offset;
    const T dz = absOf(z) - s.offset;
    const float* m = s.orientation.m;
    const T u = absOf(m[0] * dx + m[4] * dy + m[8] * dz);
    const T v = absOf(m[1] * dx + m[5] * dy + m[9] * dz);
    const T w = absOf(m[2] * dx + m[6] * dy + m[10] * dz);
    const T uv = u + v - 0.6f;
    const T vw = v + w - 0.6f;
    const T a = -(w * w + uv * uv);
    const T b = -(u * u + vw * vw);
    return maxOf(a, b) + 0.01f;
}

template <class T>
inline T at(const QuaternionJulia& s, T x, T y, T z) {
    T q0 = x, q1 = y, q2 = z, q3 = T{} + 0.0f;
    const float* c = s.juliaConstant;
    for (int i = 0; i < 6; ++i) {
        const T n0 = q0 * q0 - q1 * q1 - q2 * q2 - q3 * q3 + c[0];
        const T n1 = 2.0f * q0 * q1 + c[1];
        const T n2 = 2.0f * q0 * q2 + c[2];
        const T n3 = 2.0f * q0 * q3 + c[3];
        q0 = n0;
        q1 = n1;
        q2 = n2;
        q3 = n3;
    }
    return 16.0f - (q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3);
}

template <class T>
inline T at(const CubeBlobs& s, T x, T y, T z) {
    T sum = T{} + 0.0f;
    for (const Vec3& c : s.centres) {
        const T dx = x - c.x;
        const T dy = y - c.y;
        const T dz = z - c.z;
        sum += blob(1.0f - (pow8(dx) + pow8(dy) + pow8(dz)));
    }
    return sum - 0.8f;
}

template <class T>
inline T at(const SpinningCubeBlobs& s, T x, T y, T z) {
    T sum = T{} + 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float* m = s.orientations[k].m;
        const T dx = x - s.centres[k].x;
        const T dy = y - s.centres[k].y;
        const T dz = z - s.centres[k].z;
        const T qx = m[0] * dx + m[4] * dy + m[8] * dz;
        const T qy = m[1] * dx + m[5] * dy + m[9] * dz;
        const T qz = m[2] * dx + m[6] * dy + m[10] * dz;
        sum += blob(1.0f - (pow8(qx) + pow8(qy) + pow8(qz)));
    }
    return sum - 0.8f;
}

template <class T>
inline T at(const CarvedCube& s, T x, T y, T z) {
    const T box = minOf(minOf(minOf(1.0f + x, 1.0f - x), minOf(1.0f + y, 1.0f - y)),
                        minOf(1.0f + z, 1.0f - z));
    const T dx = x - s.offset;
    const T dy = y - s.offset;
    const T dz = z - s.offset;
    const T b = 1.0f - (dx * dx + dy * dy + dz * dz);
    return maxOf(minOf(minOf(box, -b), -b * box - 0.02f), b - 0.4f);
}

template <class T>
inline T at(const PowerSurface&, T x, T y, T z) {
    return (pow8(x) + z * z) * pow8(y) - 1.0f;
}

template <class T>
inline T at(const BoxCluster& s, T x, T y, T z) {
    const T dx = absOf(x) - s.offset;
    const T dy = absOf(y) - s.offset;
    const T dz = absOf(z) - s.offset;
    const float* m = s.orientation.m;
    const T u = m[0] * dx + m[4] * dy + m[8] * dz;
    const T v = m[1] * dx + m[5] * dy + m[9] * dz;
    const T w = m[2] * dx + m[6] * dy + m[10] * dz;
    const T b = minOf(minOf(minOf(u + 0.3f, 0.3f - u), minOf(v + 0.3f, 0.3f - v)),
                      minOf(w + 0.3f, 0.3f - w));
    return b - 0.28f * (0.09f - u * u - v * v - w * w);
}
