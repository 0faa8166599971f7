#pragma once

#include <array>

namespace quorvane {

// Lattice tables of gradientNoise; zero until buildNoiseTables runs.
extern std::array<int, 256> noisePermutation;
extern std::array<std::array<float, 2>, 256> noiseGradients;

// The noise's own 16-bit generator (state 0 at start, used by nothing else): a value in [-1, 1).
float noiseRandom();
// Fills the permutation by its bit formula and the gradients with unit vectors drawn from
// noiseRandom. A second call draws new gradients from the continuing sequence.
void buildNoiseTables();
// Smooth 2D gradient noise, continuous everywhere, repeating every 4 units in U and in V.
float gradientNoise(float u, float v);

}  // namespace quorvane
