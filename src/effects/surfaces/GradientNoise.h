#pragma once

#include <array>
#include <cmath>

namespace quorvane {

// Lattice tables of gradientNoise; zero until buildNoiseTables runs.
extern std::array<int, 256> noisePermutation;
extern std::array<std::array<float, 2>, 256> noiseGradients;

// The noise's own 16-bit generator (state 0 at start, used by nothing else): a value in [-1, 1).
float noiseRandom();
// Fills the permutation by its bit formula and the gradients with unit vectors drawn from
// noiseRandom. A second call draws new gradients from the continuing sequence.
void buildNoiseTables();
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

inline const std::array<float, 2>& gradientAt(int m, int n) {
    const int h =
        noisePermutation[static_cast<unsigned>(m) & 3u] ^
        noisePermutation[static_cast<unsigned>(noisePermutation[static_cast<unsigned>(n) & 3u]) &
                         0xFFu];
    return noiseGradients[static_cast<unsigned>(h) & 0xFFu];
}

}  // namespace noisedetail

// The 16 gradients the noise can reach, at index (n & 3) * 4 + (m & 3) for lattice point
// (m, n), split into x and y parts: what a wide lane evaluation looks up with one permute.
struct NoiseLattice {
    float gx[16] = {};
    float gy[16] = {};

    static NoiseLattice fromTables() {
        NoiseLattice l;
        for (int n = 0; n < 4; ++n) {
            for (int m = 0; m < 4; ++m) {
                const auto& g = noisedetail::gradientAt(m, n);
                l.gx[n * 4 + m] = g[0];
                l.gy[n * 4 + m] = g[1];
            }
        }
        return l;
    }
};

// Smooth 2D gradient noise, continuous everywhere, repeating every 4 units in U and in V.
inline float gradientNoise(float u, float v) {
    int i, j;
    float fu, fv;
    if (!noisedetail::latticeCell(u, i, fu) || !noisedetail::latticeCell(v, j, fv)) return 0.0f;
    const auto& g00 = noisedetail::gradientAt(i, j);
    const auto& g10 = noisedetail::gradientAt(i + 1, j);
    const auto& g01 = noisedetail::gradientAt(i, j + 1);
    const auto& g11 = noisedetail::gradientAt(i + 1, j + 1);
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
