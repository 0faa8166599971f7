#pragma once

namespace quorvane {

// What the settings dialog chose: mode, resolution and colour depth.
struct DisplaySettings {
    bool fullscreen = true;
    int width = 640;
    int height = 480;
    int colorDepth = 32;
};

}  // namespace quorvane
