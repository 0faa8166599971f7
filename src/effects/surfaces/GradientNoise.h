#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace quorvane {

// Lattice tables of gradientNoise.
struct NoiseTables {
    std::array<int, 256> noisePermutation{};
    std::array<std::array<float, 2>, 256> noiseGradients{};
};

// The noise's own 16-bit generator (used by nothing else, first state 0): the next value in
// [-1, 1).
float noiseRandom(std::uint16_t& state);
// The permutation by its bit formula and the gradients as unit vectors drawn from a fresh
// noiseRandom sequence: every call gives the same tables.
NoiseTables buildNoiseTables();

namespace noisedetail {
// Integer part toward zero, one less for negative values; false for values too large to
// carry any fraction (or not numbers at all).
inline bool latticeCell(float value, int& cell, float& fraction) {
    if (!(std::fabs(value) < 16777216.0f)) return false;
    int i = static_cast<int>(value);
    if (value < 0.0f) i -= 1;
    cell = i;
    fraction = value - static_cast<float>(i);
    return true;
}

inline const std::array<float, 2>& gradientAt(const NoiseTables& tables, int m, int n) {
    const auto& p = tables.noisePermutation;
    const int h = p[static_cast<unsigned>(m) & 3u] ^
                  p[static_cast<unsigned>(p[static_cast<unsigned>(n) & 3u]) & 0xFFu];
    return tables.noiseGradients[static_cast<unsigned>(h) & 0xFFu];
}

}  // namespace noisedetail

// Smooth 2D gradient noise, continuous everywhere, repeating every 4 units in U and in V.
inline float gradientNoise(const NoiseTables& tables, float u, float v) {
    int i, j;
    float fu, fv;
    if (!noisedetail::latticeCell(u, i, fu) || !noisedetail::latticeCell(v, j, fv)) return 0.0f;
    const auto& g00 = noisedetail::gradientAt(tables, i, j);
    const auto& g10 = noisedetail::gradientAt(tables, i + 1, j);
    const auto& g01 = noisedetail::gradientAt(tables, i, j + 1);
    const auto& g11 = noisedetail::gradientAt(tables, i + 1, j + 1);
    const float e00 = g00[0] * fu + g00[1] * fv;
    const float e10 = g10[0] * (fu - 1.0f) + g10[1] * fv;
    const float e01 = g01[0] * fu + g01[1] * (fv - 1.0f);
    const float e11 = g11[0] * (fu - 1.0f) + g11[1] * (fv - 1.0f);
    const float su = fu * fu * (3.0f - 2.0f * fu);
    const float sv = fv * fv * (3.0f - 2.0f * fv);
    return e00 * (1.0f - su) * (1.0f - sv) + e10 * su * (1.0f - sv) + e01 * (1.0f - su) * sv +
           e11 * su * sv;
}

}  // namespace quorvane
