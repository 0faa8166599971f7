#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::platform {

// Starts SDL's video subsystem. `offscreen` picks SDL's offscreen driver (EGL on Mesa), so
// frames can be drawn with no display at all. SDL_VIDEODRIVER, when set, picks the driver.
// Else a Wayland session (WAYLAND_DISPLAY) is taken first, before its X display, where the
// window gets a title bar there (the compositor draws it, or libdecor's plugin does); without
// the plugin the window goes through the X display, and one line on stderr says so. Else SDL
// takes X11 where there is one, then Wayland. False when no display can be used; `whyNot` then
// gets a one-line reason where there is more to say than that. On Wayland alone a missing
// decoration plugin is told on stderr in one line (the window then has no title bar).
bool initVideo(bool offscreen, std::string* whyNot = nullptr);
void quitVideo();

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// One monitor, numbered as --display numbers them (0-based, SDL's order).
struct Monitor {
    std::string name;
    // Its place and size on the desktop, in the desktop's units (logical on a scaled Wayland
    // output).
    Rect bounds;
    // Its own size in physical pixels: what a fullscreen window's drawable gets.
    int pixelWidth = 0, pixelHeight = 0;
    int refreshRate = 0;  // Hz; 0 when the driver does not say
};

// The monitors of the started video subsystem.
std::vector<Monitor> monitors();
// The monitors of the display the environment names, starting video for the while (nothing
// is shown). Empty when there is no display.
std::vector<Monitor> listMonitors();

// The usable area of a monitor (its bounds minus panels).
Rect usableBounds(int display = 0);
// A monitor's bounds: where it is and its size in the desktop's units.
Rect desktopBounds(int display = 0);

// A window with a legacy (compatibility) OpenGL context: double buffer, 8-bit RGB colour.
class GlWindow {
  public:
    GlWindow() = default;
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    ~GlWindow();

    // Creates the window and its context and makes the context current. Fullscreen is a
    // borderless window over the whole of monitor `display` at the desktop's own mode (no mode
    // switch); otherwise the client area is width x height (logical units) at x, y, which should
    // lie on that monitor. The drawable is the physical pixels under the window, so a scaled
    // (HiDPI) output gets a sharp picture. The depth buffer asks for
    // `depthBits` and falls back to 24 where that is refused. With `alphaChannel` the colour
    // buffer stores alpha too, so reading it back as B, G, R, A is a plain copy (the capture
    // tool wants that; nothing the piece draws reads the stored alpha). The window stays hidden
    // until show().
    bool create(const char* title, int x, int y, int width, int height, bool fullscreen,
                int depthBits, bool resizable = false, bool alphaChannel = false, int display = 0);
    // Shows the window and waits (briefly) until it is on the screen.
    void show();
    // Puts the client area's top left corner at x, y, once the window manager has framed it.
    // A busy manager may tell the frame's size only later: settlePlacement() then moves the
    // window once more.
    void placeClientAt(int x, int y);
    // Call now and then (each frame): places the client area again when the frame's size became
    // known after placeClientAt gave up waiting for it. Cheap once settled.
    void settlePlacement();
    // Fills the work area, as the window manager's maximise does. Fullscreen, that is the window
    // it becomes when it leaves fullscreen.
    void maximize();
    // Borderless fullscreen at the desktop's mode of the monitor the window is on, or back to
    // the window it was (its client area where it was, or where create() put it).
    bool setFullscreen(bool fullscreen);
    bool isFullscreen() const;
    // The size of the picture the window shows, in pixels.
    void drawableSize(int& width, int& height) const;
    // Drawable pixels per unit of the window's own size, in which pointer positions come: 2 on
    // a Wayland output scaled by 2, else 1.
    double pixelScale() const;
    void setTitle(const char* title);
    // Asks for adaptive vsync where the driver offers it, else vsync; or, with `on` false, for
    // swaps that do not wait. Returns the swap interval then in force, read back from the
    // driver: -1 adaptive, 1 vsync, 0 none (also where the driver refused the request).
    int setVsync(bool on);
    // The swap interval in force, read back: -1, 0 or 1 as above.
    int swapInterval() const;
    // The monitor the window is on (most of it), and that monitor's refresh rate in Hz
    // (0 when the driver does not say).
    int displayIndex() const;
    int refreshRate() const;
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
    // The client area's place and size when it is not fullscreen, or whether it then fills the
    // work area instead.
    Rect windowed;
    bool windowedMaximized = false;
    // A placement made before the frame's size was known, and until when to look for it.
    bool placementPending = false;
    int pendingX = 0, pendingY = 0;
    std::uint64_t pendingUntil = 0;
};

void* getProcAddress(const char* name);
void setCursorVisible(bool visible);
// Keeps the screen saver and monitor power-down away while the piece runs.
void suppressScreenSaver();
// Lets them come again (while the piece is paused).
void allowScreenSaver();

}  // namespace quorvane::platform
