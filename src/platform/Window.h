#pragma once

#include <cstdint>

namespace quorvane::platform {

// Starts SDL's video subsystem. `offscreen` picks SDL's offscreen driver (EGL on Mesa), so
// frames can be drawn with no display at all.
bool initVideo(bool offscreen);
void quitVideo();

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The usable area of the first display (desktop minus panels).
Rect usableBounds();
// True when the first display offers a mode of exactly width x height.
bool displayHasMode(int width, int height);

// A window with a legacy (compatibility) OpenGL context: double buffer, 8-bit RGBA colour.
class GlWindow {
  public:
    GlWindow() = default;
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    ~GlWindow();

    // Creates the window and its context and makes the context current. Fullscreen switches
    // the display to a mode of exactly width x height. The depth buffer asks for `depthBits`
    // and falls back to 24 where that is refused. The window stays hidden until show().
    bool create(const char* title, int x, int y, int width, int height, bool fullscreen,
                int depthBits);
    void show();
    void swap();
    // Makes no context current; false on failure.
    bool releaseCurrent();
    // Deletes the context (once).
    bool deleteContext();
    // Leaves fullscreen, restoring the desktop mode.
    void restoreDisplayMode();
    void destroy();

    bool hasContext() const { return context != nullptr; }
    std::uint32_t windowId() const;
    int depthBits() const;

  private:
    void* window = nullptr;   // SDL_Window*
    void* context = nullptr;  // SDL_GLContext
};

void* getProcAddress(const char* name);
void setCursorVisible(bool visible);
// Keeps the screen saver and monitor power-down away while the piece runs.
void suppressScreenSaver();

}  // namespace quorvane::platform
