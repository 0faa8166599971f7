#pragma once

// Four particles at a time in SIMD lanes (SSE on the desktop, WebAssembly SIMD in the page):
// each lane does a particle's operations in the same order as the code for one particle, so the
// results are the same bits.

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "effects/particle/ParticleSystem.h"

namespace quorvane::lanes {

using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

inline Lanes sqrtLanes(Lanes v) {
#if defined(__SSE__)
    return reinterpret_cast<Lanes>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#elif defined(__wasm_simd128__)
    return reinterpret_cast<Lanes>(wasm_f32x4_sqrt(reinterpret_cast<v128_t>(v)));
#else
    for (int i = 0; i < 4; ++i) v[i] = std::sqrt(v[i]);
    return v;
#endif
}

// Four particles are 24 consecutive floats: six vectors of four, (position, velocity) after
// (position, velocity). load and store turn them into one vector per component and back.
template <int... I>
inline Lanes shuffle(Lanes a, Lanes b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, I...);
#else
    return __builtin_shuffle(a, b, LaneMask{I...});
#endif
}

inline void load(const Particle* p, Lanes& qx, Lanes& qy, Lanes& qz, Lanes& vx, Lanes& vy,
                 Lanes& vz) {
    static_assert(sizeof(Particle) == 6 * sizeof(float));
    Lanes v[6];
    std::memcpy(v, p, sizeof v);
    const Lanes xy01 = shuffle<0, 1, 6, 7>(v[0], v[1]), xy23 = shuffle<0, 1, 6, 7>(v[3], v[4]);
    const Lanes zu01 = shuffle<2, 3, 4, 5>(v[0], v[2]), zu23 = shuffle<2, 3, 4, 5>(v[3], v[5]);
    const Lanes vw01 = shuffle<0, 1, 6, 7>(v[1], v[2]), vw23 = shuffle<0, 1, 6, 7>(v[4], v[5]);
    qx = shuffle<0, 2, 4, 6>(xy01, xy23);
    qy = shuffle<1, 3, 5, 7>(xy01, xy23);
    qz = shuffle<0, 2, 4, 6>(zu01, zu23);
    vx = shuffle<1, 3, 5, 7>(zu01, zu23);
    vy = shuffle<0, 2, 4, 6>(vw01, vw23);
    vz = shuffle<1, 3, 5, 7>(vw01, vw23);
}

inline void store(Particle* p, Lanes qx, Lanes qy, Lanes qz, Lanes vx, Lanes vy, Lanes vz) {
    const Lanes xy01 = shuffle<0, 4, 1, 5>(qx, qy), xy23 = shuffle<2, 6, 3, 7>(qx, qy);
    const Lanes zu01 = shuffle<0, 4, 1, 5>(qz, vx), zu23 = shuffle<2, 6, 3, 7>(qz, vx);
    const Lanes vw01 = shuffle<0, 4, 1, 5>(vy, vz), vw23 = shuffle<2, 6, 3, 7>(vy, vz);
    // xy01 = x0 y0 x1 y1, zu01 = z0 u0 z1 u1, vw01 = v0 w0 v1 w1 (u, v, w: the velocity)
    Lanes v[6];
    v[0] = shuffle<0, 1, 4, 5>(xy01, zu01);
    v[1] = shuffle<0, 1, 6, 7>(vw01, xy01);
    v[2] = shuffle<6, 7, 2, 3>(vw01, zu01);
    v[3] = shuffle<0, 1, 4, 5>(xy23, zu23);
    v[4] = shuffle<0, 1, 6, 7>(vw23, xy23);
    v[5] = shuffle<6, 7, 2, 3>(vw23, zu23);
    std::memcpy(p, v, sizeof v);
}

// a where `mask` is set, else b.
inline Lanes select(LaneMask mask, Lanes a, Lanes b) {
    return reinterpret_cast<Lanes>((mask & reinterpret_cast<LaneMask>(a)) |
                                   (~mask & reinterpret_cast<LaneMask>(b)));
}

}  // namespace quorvane::lanes
