#pragma once

namespace quorvane {

// The part of the window the piece draws into; the rest stays black.
struct Viewport {
    int x, y, width, height;
};

// The band of a width x height window: the largest centred 2:1 rectangle, black bars above and
// below or at the sides. At 4:3 it is (0, h/6, w, 2h/3), a band two thirds of the height. The
// player and the capture tool both frame the picture by this one rule, so nothing is stretched.
constexpr Viewport letterboxViewport(int width, int height) {
    if (width <= 2 * height) {
        const int bandHeight = width / 2;
        return {0, (height - bandHeight) / 2, width, bandHeight};
    }
    const int bandWidth = 2 * height;
    return {(width - bandWidth) / 2, 0, bandWidth, height};
}

// Makes the letterbox of a width x height window the current viewport.
void setLetterboxViewport(int width, int height);

}  // namespace quorvane
