#pragma once

#include <cmath>
#include <cstdint>

#include "effects/surfaces/GradientNoise.h"

namespace quorvane {

// Four field evaluations at once. Each lane goes through exactly the IEEE operations of the
// scalar code, so a lane's value equals the scalar value bit for bit.
using Lanes4 = float __attribute__((vector_size(16)));
using LaneMask4 = std::int32_t __attribute__((vector_size(16)));

// Operations the fields are written with, for one float or four lanes.
namespace fieldmath {

inline float absOf(float a) { return std::fabs(a); }
inline Lanes4 absOf(Lanes4 a) {
    return reinterpret_cast<Lanes4>(reinterpret_cast<LaneMask4>(a) & 0x7FFFFFFF);
}
inline float minOf(float a, float b) { return b < a ? b : a; }
inline Lanes4 minOf(Lanes4 a, Lanes4 b) { return b < a ? b : a; }
inline float maxOf(float a, float b) { return a < b ? b : a; }
inline Lanes4 maxOf(Lanes4 a, Lanes4 b) { return a < b ? b : a; }

// Blob falloff: s cubed inside, zero outside.
inline float blob(float s) { return s > 0.0f ? s * s * s : 0.0f; }
inline Lanes4 blob(Lanes4 s) {
    const Lanes4 zero = {};
    return s > zero ? s * s * s : zero;
}

template <class T>
inline T pow8(T s) {
    const T s2 = s * s;
    const T s4 = s2 * s2;
    return s4 * s4;
}

inline float noise(const NoiseTables& tables, float u, float v) {
    return gradientNoise(tables, u, v);
}
// gradientNoise on four lanes: the lattice lookups per lane, the arithmetic as in the scalar.
inline Lanes4 noise(const NoiseTables& tables, Lanes4 u, Lanes4 v) {
    const Lanes4 zero = {};
    const Lanes4 limit = zero + 16777216.0f;
    const LaneMask4 ok = (absOf(u) < limit) & (absOf(v) < limit);
    const Lanes4 uu = ok ? u : zero;
    const Lanes4 vv = ok ? v : zero;
    const LaneMask4 i = __builtin_convertvector(uu, LaneMask4) + (uu < zero);
    const LaneMask4 j = __builtin_convertvector(vv, LaneMask4) + (vv < zero);
    const Lanes4 fu = uu - __builtin_convertvector(i, Lanes4);
    const Lanes4 fv = vv - __builtin_convertvector(j, Lanes4);
    Lanes4 g00x, g00y, g10x, g10y, g01x, g01y, g11x, g11y;
    for (int k = 0; k < 4; ++k) {
        const auto& g00 = noisedetail::gradientAt(tables, i[k], j[k]);
        const auto& g10 = noisedetail::gradientAt(tables, i[k] + 1, j[k]);
        const auto& g01 = noisedetail::gradientAt(tables, i[k], j[k] + 1);
        const auto& g11 = noisedetail::gradientAt(tables, i[k] + 1, j[k] + 1);
        g00x[k] = g00[0];
        g00y[k] = g00[1];
        g10x[k] = g10[0];
        g10y[k] = g10[1];
        g01x[k] = g01[0];
        g01y[k] = g01[1];
        g11x[k] = g11[0];
        g11y[k] = g11[1];
    }
    const Lanes4 e00 = g00x * fu + g00y * fv;
    const Lanes4 e10 = g10x * (fu - 1.0f) + g10y * fv;
    const Lanes4 e01 = g01x * fu + g01y * (fv - 1.0f);
    const Lanes4 e11 = g11x * (fu - 1.0f) + g11y * (fv - 1.0f);
    const Lanes4 su = fu * fu * (3.0f - 2.0f * fu);
    const Lanes4 sv = fv * fv * (3.0f - 2.0f * fv);
    const Lanes4 r = e00 * (1.0f - su) * (1.0f - sv) + e10 * su * (1.0f - sv) +
                     e01 * (1.0f - su) * sv + e11 * su * sv;
    return ok ? r : zero;
}

}  // namespace fieldmath

}  // namespace quorvane
