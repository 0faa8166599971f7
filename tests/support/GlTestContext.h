#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace quorvane::test {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// An offscreen OpenGL context of width x height with the extensions loaded, for tests that
// draw and read pixels back. The viewport is the whole frame unless letterboxed.
class GlTestContext {
  public:
    GlTestContext(int width, int height, bool letterbox = false);
    ~GlTestContext();

    bool ok() const { return good; }
    const std::string& error() const { return why; }
    // Reads the frame (after glFinish); pixel (x, y) counts from the top-left.
    void grab();
    Rgb pixel(int x, int y) const;
    // Pixel at normalised device coordinates of the current viewport.
    Rgb pixelAtNdc(float x, float y) const;
    int width() const { return w; }
    int height() const { return h; }
    void clear(float r = 0, float g = 0, float b = 0);

  private:
    platform::GlWindow window;
    int w, h;
    int viewport[4] = {0, 0, 0, 0};
    bool good = false;
    std::string why;
    std::vector<std::uint8_t> rgb;
};

// True when the CI variable is set and not empty. There a GL test without a context fails
// instead of skipping, so a runner that cannot draw never passes by drawing nothing.
bool onCi();

}  // namespace quorvane::test

// In a test or its SetUp: skips without a context, or fails under CI.
#define QUORVANE_REQUIRE_GL(context)                                                 \
    do {                                                                             \
        if ((context).ok()) break;                                                   \
        if (::quorvane::test::onCi()) FAIL() << (context).error() << " (CI is set)"; \
        GTEST_SKIP() << (context).error();                                           \
    } while (false)
