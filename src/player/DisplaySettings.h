#pragma once

namespace quorvane {

// What the settings dialog chose: mode, resolution, colour depth and monitor; and whether the
// swaps wait for the display.
struct DisplaySettings {
    bool fullscreen = true;
    int width = 640;
    int height = 480;
    int colorDepth = 32;
    int display = 0;  // the monitor, as --display numbers them
    bool vsync = true;
};

}  // namespace quorvane
