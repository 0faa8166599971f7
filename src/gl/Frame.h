#pragma once

#include <cstdint>
#include <vector>

namespace quorvane {

class Sequencer;

// The state every frame starts from, for the player and the tools alike: colour and depth
// cleared (the whole window, bars included), identity matrices, no depth test.
void beginFrame();

// Identity projection and model-view matrices; leaves the model-view matrix current.
void loadIdentityMatrices();

// One whole frame at demo time t: begin the frame, let the sequencer draw its active rows,
// flush and wait until the picture is finished. Showing it (a swap) is the caller's part.
void drawFrame(Sequencer& sequencer, double t);

// Reads the whole width x height colour buffer as RGB, top row first.
void readFrameRgb(int width, int height, std::vector<std::uint8_t>& rgb);

}  // namespace quorvane
