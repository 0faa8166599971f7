#pragma once

namespace quorvane {

struct DisplaySettings {
    bool fullscreen = true;
    int width = 640;
    int height = 480;
    int colorDepth = 32;
};

// The letterboxed viewport: a band two thirds of the height, centred vertically.
struct Viewport {
    int x, y, width, height;
};

constexpr Viewport letterboxViewport(int width, int height) {
    return {0, height / 6, width, (2 * height) / 3};
}

}  // namespace quorvane
