/*
 * Opens an offscreen OpenGL context and turns its frame into pixels a test can check. Setup runs
 * in a fixed order, each step needing the one before, and stops at the first failure with a
 * reason. Tests draw, call grab(), then read pixels from that copy, so later drawing is not seen
 * until the next grab().
 */
#include "GlTestContext.h"

#include <cstdlib>

#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "gl/Viewport.h"

namespace quorvane::test {

bool onCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

GlTestContext::GlTestContext(int width, int height, bool letterbox) : w(width), h(height) {
    if (!platform::initVideo(true)) {
        why = "offscreen video driver unavailable";
        return;
    }
    if (!window.create("test", 0, 0, w, h, false, 24)) {
        why = "no offscreen OpenGL context";
        return;
    }
    if (!loadExtensions(&platform::getProcAddress)) {
        why = "required extensions missing";
        return;
    }
    if (letterbox) {
        setLetterboxViewport(w, h);
    } else {
        glViewport(0, 0, w, h);
    }
    // Read back from GL, so pixelAtNdc also follows a letterboxed viewport.
    glGetIntegerv(GL_VIEWPORT, viewport);
    good = true;
}

GlTestContext::~GlTestContext() {
    window.releaseCurrent();
    window.destroy();
}

void GlTestContext::grab() {
    glFinish();
    readFrameRgb(w, h, rgb);
}

Rgb GlTestContext::pixel(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) *
        3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Rgb GlTestContext::pixelAtNdc(float x, float y) const {
    const int px =
        viewport[0] + static_cast<int>((x + 1.0f) * 0.5f * static_cast<float>(viewport[2]));
    const int pyBottom =
        viewport[1] + static_cast<int>((y + 1.0f) * 0.5f * static_cast<float>(viewport[3]));
    // GL counts rows from the bottom, the copy from the top. In a 100-pixel full-frame viewport, y
    // = 1 gives 100, clamped to 99, which is row 0.
    return pixel(px < w ? px : w - 1, h - 1 - (pyBottom < h ? pyBottom : h - 1));
}

void GlTestContext::clear(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace quorvane::test
