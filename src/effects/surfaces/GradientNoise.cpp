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

}  // namespace quorvane
