#pragma once

// The cosine of four floats at once, the same bits as the page's C library (musl) gives for
// each: the Duffing particles take a cosine per particle per step, and in the page that
// library call was half of their frame. Only the page uses it; the desktop keeps its own
// library's cosf, whose last bit may differ.
//
// Arguments from 9π/4 to 2^28·π/2 in size are reduced by π/2 in double and the rest goes
// through the library's polynomials for cos and sin, two lanes of doubles at a time. Any
// other argument (small, huge, infinite, not a number) is handed to std::cos.

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace quorvane {

namespace coslanes {

using Doubles = double __attribute__((vector_size(16)));
using Longs = std::int64_t __attribute__((vector_size(16)));

// The argument reduction's constants: 2/π, π/2 in a 25-bit and a 53-bit part, and 1.5·2^52,
// which rounds a double to an integer when added and taken away again.
constexpr double toInteger = 6755399441055744.0;
constexpr double quarterPi = 0x1.921fb6p-1;
constexpr double twoOverPi = 6.36619772367581382433e-01;
constexpr double halfPiHigh = 1.57079631090164184570e+00;
constexpr double halfPiLow = 1.58932547735281966916e-08;

// |x| of the float's bits: from above 9π/4 (smaller ones have branches of their own) to
// 2^28·π/2 (larger ones need the long reduction).
constexpr std::uint32_t firstReduced = 0x40e231d6u;
constexpr std::uint32_t pastReduced = 0x4dc90fdbu;

inline Doubles cosPolynomial(Doubles x) {
    constexpr double c0 = -0x1ffffffd0c5e81.0p-54;
    constexpr double c1 = 0x155553e1053a42.0p-57;
    constexpr double c2 = -0x16c087e80f1e27.0p-62;
    constexpr double c3 = 0x199342e0ee5069.0p-68;
    const Doubles z = x * x;
    const Doubles w = z * z;
    const Doubles r = c2 + z * c3;
    return ((1.0 + z * c0) + w * c1) + (w * z) * r;
}

inline Doubles sinPolynomial(Doubles x) {
    constexpr double s1 = -0x15555554cbac77.0p-55;
    constexpr double s2 = 0x111110896efbb2.0p-59;
    constexpr double s3 = -0x1a00f9e2cae774.0p-65;
    constexpr double s4 = 0x16cd878c3b46a7.0p-71;
    const Doubles z = x * x;
    const Doubles w = z * z;
    const Doubles r = s3 + z * s4;
    const Doubles s = z * x;
    return (x + s * (s1 + z * s2)) + s * w * r;
}

inline Doubles floorLanes(Doubles v) {
#if defined(__wasm_simd128__)
    return reinterpret_cast<Doubles>(wasm_f64x2_floor(reinterpret_cast<v128_t>(v)));
#else
    return Doubles{std::floor(v[0]), std::floor(v[1])};
#endif
}

// Two reduced arguments: cos(x) for each, rounded to float.
inline void cosReduced(Doubles x, float out[2]) {
    Doubles n = (x * twoOverPi + toInteger) - toInteger;
    Doubles y = (x - n * halfPiHigh) - n * halfPiLow;
    // With rounding to nearest these hardly ever apply; the library checks, so do we.
    const Longs below = y < -quarterPi;
    const Longs above = y > quarterPi;
    if (below[0] | below[1] | above[0] | above[1]) {
        // A mask lane is -1 where it holds: one down where below, one up where above.
        n += __builtin_convertvector(below, Doubles) - __builtin_convertvector(above, Doubles);
        y = (x - n * halfPiHigh) - n * halfPiLow;
    }
    // n mod 4, exactly, in doubles: quadrant 0 takes cos(y), 1 sin(-y), 2 -cos(y), 3 sin(y).
    const Doubles quadrant = n - floorLanes(n * 0.25) * 4.0;
    const Doubles c = cosPolynomial(y);
    const Doubles s = sinPolynomial(quadrant == 1.0 ? -y : y);
    // Negating before or after the rounding to float gives the same bits.
    const Doubles r = quadrant == 0.0 ? c : (quadrant == 2.0 ? -c : s);
    out[0] = static_cast<float>(r[0]);
    out[1] = static_cast<float>(r[1]);
}

}  // namespace coslanes

// out[k] = std::cos(x[k]) as the page's C library computes it.
inline void cosLanes(const float x[4], float out[4]) {
    using namespace coslanes;
    // Lanes outside the reduced range go through the reduction with a harmless value in their
    // place, and then take std::cos.
    float safe[4];
    unsigned reduced = 0;
    for (int k = 0; k < 4; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &x[k], sizeof bits);
        bits &= 0x7fffffffu;
        const bool inRange = bits >= firstReduced && bits < pastReduced;
        safe[k] = inRange ? x[k] : 8.0f;
        reduced |= (inRange ? 1u : 0u) << k;
    }
    cosReduced(Doubles{safe[0], safe[1]}, out);
    cosReduced(Doubles{safe[2], safe[3]}, out + 2);
    if (reduced == 0xfu) return;
    for (int k = 0; k < 4; ++k) {
        if (!(reduced >> k & 1u)) out[k] = std::cos(x[k]);
    }
}

}  // namespace quorvane
