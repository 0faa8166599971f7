#pragma once

namespace quorvane {

// The part of the window the piece draws into; the rest stays black.
struct Viewport {
    int x, y, width, height;
};

// The letterbox of a width x height window: a band two thirds of the height, centred
// vertically. The player and the capture tool both frame the picture by this one rule.
constexpr Viewport letterboxViewport(int width, int height) {
    return {0, height / 6, width, (2 * height) / 3};
}

// Makes the letterbox of a width x height window the current viewport.
void setLetterboxViewport(int width, int height);

}  // namespace quorvane
