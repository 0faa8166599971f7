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
// The first display's own size: its current mode.
Rect desktopBounds();

// A window with a legacy (compatibility) OpenGL context: double buffer, 8-bit RGB colour.
class GlWindow {
  public:
    GlWindow() = default;
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    ~GlWindow();

    // Creates the window and its context and makes the context current. Fullscreen is a
    // borderless window over the whole display at the desktop's own mode (no mode switch);
    // otherwise the client area is width x height at x, y. The depth buffer asks for
    // `depthBits` and falls back to 24 where that is refused. With `alphaChannel` the colour
    // buffer stores alpha too, so reading it back as B, G, R, A is a plain copy (the capture
    // tool wants that; nothing the piece draws reads the stored alpha). The window stays hidden
    // until show().
    bool create(const char* title, int x, int y, int width, int height, bool fullscreen,
                int depthBits, bool resizable = false, bool alphaChannel = false);
    // Shows the window and waits (briefly) until it is on the screen.
    void show();
    // Puts the client area's top left corner at x, y, once the window manager has framed it.
    // A busy manager may tell the frame's size only later: settlePlacement() then moves the
    // window once more.
    void placeClientAt(int x, int y);
    // Call now and then (each frame): places the client area again when the frame's size became
    // known after placeClientAt gave up waiting for it. Cheap once settled.
    void settlePlacement();
    // Fills the work area, as the window manager's maximise does.
    void maximize();
    // Borderless fullscreen at the desktop's mode, or back to the window it was (its client
    // area where it was, or where create() put it).
    bool setFullscreen(bool fullscreen);
    bool isFullscreen() const;
    // The size of the picture the window shows, in pixels.
    void drawableSize(int& width, int& height) const;
    void setTitle(const char* title);
    void swap();
    // Makes no context current; false on failure.
    bool releaseCurrent();
    // Deletes the context (once).
    bool deleteContext();
    void destroy();

    bool hasContext() const { return context != nullptr; }
    std::uint32_t windowId() const;
    int depthBits() const;

  private:
    void* window = nullptr;   // SDL_Window*
    void* context = nullptr;  // SDL_GLContext
    // The client area's place and size when it is not fullscreen.
    Rect windowed;
    // A placement made before the frame's size was known, and until when to look for it.
    bool placementPending = false;
    int pendingX = 0, pendingY = 0;
    std::uint64_t pendingUntil = 0;
};

void* getProcAddress(const char* name);
void setCursorVisible(bool visible);
// Keeps the screen saver and monitor power-down away while the piece runs.
void suppressScreenSaver();

}  // namespace quorvane::platform
