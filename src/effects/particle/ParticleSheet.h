#pragma once

#include <cstdint>

namespace quorvane {

// The particle sprite sheet: 256 x 256 grey texels, RGBA, row 0 first. Sixteen bands of 16
// rows; band n holds a soft capsule 15 rows high and 15 + 28n texels long from column 0
// (band 0 a round spot), cut at the right edge. Everything else is black; alpha is 255.
constexpr int particleSheetSize = 256;
constexpr int particleSheetBytes = particleSheetSize * particleSheetSize * 4;

// Writes the whole sheet into rgba (particleSheetBytes bytes).
void fillParticleSheet(std::uint8_t* rgba);

}  // namespace quorvane
