/*
 * Builds the noise's lattice tables: a permutation mixed from bit rotations, and unit gradients
 * that depend on the order of the generator's draws.
 */
#include "effects/surfaces/GradientNoise.h"

#include <cmath>
#include <cstdint>

namespace quorvane {

namespace {

unsigned rotl8(unsigned a, int n) { return ((a << n) | (a >> (8 - n))) & 0xFFu; }
unsigned rotr8(unsigned a, int n) { return ((a >> n) | (a << (8 - n))) & 0xFFu; }

}  // namespace

float noiseRandom(std::uint16_t& state) {
    // Wraps to 16 bits: state 0 becomes 9265, which returns about -0.717.
    state = static_cast<std::uint16_t>(state * 31415u + 9265u);
    return static_cast<float>(state) / 32768.0f - 1.0f;
}

NoiseTables buildNoiseTables() {
    NoiseTables tables;
    for (unsigned a = 0; a < 256; ++a) {
        tables.noisePermutation[a] =
            static_cast<int>(rotl8(a, 2) ^ rotl8(a, 4) ^ rotr8(a, 1) ^ 0xEDu);
    }
    std::uint16_t state = 0;
    for (auto& g : tables.noiseGradients) {
        float x, y, s;
        do {
            x = noiseRandom(state);
            y = noiseRandom(state);
            s = x * x + y * y;
        } while (!(s > 0.0f && s <= 1.0f));
        const float r = std::sqrt(s);
        g = {x / r, y / r};
    }
    return tables;
}

}  // namespace quorvane
