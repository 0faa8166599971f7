#pragma once

namespace quorvane {

// The state every frame starts from, for the player and the tools alike: colour and depth
// cleared (the whole window, bars included), identity matrices, no depth test.
void beginFrame();

// Identity projection and model-view matrices; leaves the model-view matrix current.
void loadIdentityMatrices();

}  // namespace quorvane

#include <cstdint>
#include <vector>

namespace quorvane {

// Reads the whole width x height colour buffer as RGB, top row first.
void readFrameRgb(int width, int height, std::vector<std::uint8_t>& rgb);

}  // namespace quorvane
