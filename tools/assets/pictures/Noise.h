/*
 * Supplies repeatable pseudo-random values and small float helpers for drawing pictures. Integer
 * coordinates are hashed to lattice values, valueNoise blends the four lattice corners around a
 * point, and fbm sums octaves of that, each with its own seed. Scatter runs the same hash as a
 * sequence, so what it returns depends on how many calls came before. There is no global state:
 * equal arguments give equal noise.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvane::pictures {

inline std::uint32_t hash32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline std::uint32_t hash2(int x, int y, std::uint32_t seed) {
    return hash32(std::uint32_t(x) * 0x9E3779B1U ^ hash32(std::uint32_t(y) + seed * 0x85EBCA77U));
}

// Uniform in [0, 1).
inline float hashUnit(int x, int y, std::uint32_t seed) {
    return float(hash2(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

inline float smoothFade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

inline int wrapIndex(int i, int period) {
    if (period <= 0) return i;
    // The remainder keeps the sign of i, so with period 4 an index of -1 gives -1 and is moved to
    // 3.
    int m = i % period;
    return m < 0 ? m + period : m;
}

// Value noise in [0, 1); with period > 0 it repeats every `period` units in x and y.
inline float valueNoise(float x, float y, std::uint32_t seed, int period = 0) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = smoothFade(x - fx), ty = smoothFade(y - fy);
    int x0 = wrapIndex(ix, period), x1 = wrapIndex(ix + 1, period);
    int y0 = wrapIndex(iy, period), y1 = wrapIndex(iy + 1, period);
    float a = hashUnit(x0, y0, seed), b = hashUnit(x1, y0, seed);
    float c = hashUnit(x0, y1, seed), d = hashUnit(x1, y1, seed);
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

// Fractal sum of value noise, about [0, 1). Each octave doubles the frequency (and the period).
inline float fbm(float x, float y, int octaves, std::uint32_t seed, int period = 0,
                 float gain = 0.5f) {
    float sum = 0.0f, amplitude = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x, y, seed + std::uint32_t(i) * 101u, period);
        norm += amplitude;
        amplitude *= gain;
        x *= 2.0f;
        y *= 2.0f;
        // Coordinates double, so the period must too, or the finer octaves would not meet at the
        // tile's edge.
        if (period > 0) period *= 2;
    }
    return sum / norm;
}

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float mixf(float a, float b, float t) { return a + (b - a) * t; }
// With e0 > e1 the ramp falls instead of rising: smoothstepf(1.0f, 0.7f, x) is 1 up to 0.7 and 0
// from 1.0. Equal edges would divide by zero.
inline float smoothstepf(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// A small deterministic generator for scattering shapes.
class Scatter {
  public:
    explicit Scatter(std::uint32_t seed) : state(seed) {}
    std::uint32_t next() {
        state = hash32(state + 0x6D2B79F5U);
        return state;
    }
    float unit() { return float(next() >> 8) * (1.0f / 16777216.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }

  private:
    std::uint32_t state;
};

}  // namespace quorvane::pictures
