#include "effects/surfaces/GradientNoise.h"

#include <cmath>
#include <cstdint>

namespace quorvane {

std::array<int, 256> noisePermutation{};
std::array<std::array<float, 2>, 256> noiseGradients{};

namespace {

std::uint16_t noiseState = 0;

unsigned rotl8(unsigned a, int n) { return ((a << n) | (a >> (8 - n))) & 0xFFu; }
unsigned rotr8(unsigned a, int n) { return ((a >> n) | (a << (8 - n))) & 0xFFu; }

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

}  // namespace

float noiseRandom() {
    noiseState = static_cast<std::uint16_t>(noiseState * 31415u + 9265u);
    return static_cast<float>(noiseState) / 32768.0f - 1.0f;
}

void buildNoiseTables() {
    for (unsigned a = 0; a < 256; ++a) {
        noisePermutation[a] = static_cast<int>(rotl8(a, 2) ^ rotl8(a, 4) ^ rotr8(a, 1) ^ 0xEDu);
    }
    for (auto& g : noiseGradients) {
        float x, y, s;
        do {
            x = noiseRandom();
            y = noiseRandom();
            s = x * x + y * y;
        } while (!(s > 0.0f && s <= 1.0f));
        const float r = std::sqrt(s);
        g = {x / r, y / r};
    }
}

float gradientNoise(float u, float v) {
    int i, j;
    float fu, fv;
    if (!latticeCell(u, i, fu) || !latticeCell(v, j, fv)) return 0.0f;
    const auto& g00 = gradientAt(i, j);
    const auto& g10 = gradientAt(i + 1, j);
    const auto& g01 = gradientAt(i, j + 1);
    const auto& g11 = gradientAt(i + 1, j + 1);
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
