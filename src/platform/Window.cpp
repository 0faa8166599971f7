#include "platform/Window.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <wayland-client.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/Events.h"
#include "platform/QuietStderr.h"

namespace quorvane::platform {

namespace {

// Whether the window manager has told the size of the window's frame (a manager that draws
// none never does).
bool frameKnown(SDL_Window* w) {
    int top = 0, left = 0, bottom = 0, right = 0;
    return SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0 &&
           (top | left | bottom | right) != 0;
}

// What a Wayland compositor offers, asked before SDL starts on it: SDL 2 crashes in its start on
// a compositor with no seat, and where the compositor draws no decorations itself only
// libdecor's plugin gives the window a title bar.
struct WaylandOffer {
    bool reached = false;
    bool seat = false;
    bool serverDecorations = false;
};

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    auto* offer = static_cast<WaylandOffer*>(data);
    if (std::strcmp(interface, "wl_seat") == 0) offer->seat = true;
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) offer->serverDecorations = true;
}

void onGlobalRemoved(void*, wl_registry*, uint32_t) {}

WaylandOffer askCompositor() {
    WaylandOffer offer;
    wl_display* display = nullptr;
    {
        // Without XDG_RUNTIME_DIR the library says so on stderr; that only means no Wayland.
        const QuietStderr quiet;
        display = wl_display_connect(nullptr);
    }
    if (!display) return offer;
    offer.reached = true;
    static const wl_registry_listener listener{&onGlobal, &onGlobalRemoved};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offer);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offer;
}

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The person's own choice of SDL's video driver.
bool driverChosen() { return environmentSet("SDL_VIDEODRIVER"); }

// Whether SDL goes to Wayland first by itself: named by SDL_VIDEODRIVER, or no X display to take
// before.
bool waylandFirst() {
    if (driverChosen()) return std::strncmp(std::getenv("SDL_VIDEODRIVER"), "wayland", 7) == 0;
    return !environmentSet("DISPLAY");
}

// Whether libdecor has a plugin to draw decorations with: its plugin folder, as libdecor itself
// finds it, holds a shared object.
bool libdecorPluginPresent() {
    std::string folder;
    if (const char* dir = std::getenv("LIBDECOR_PLUGIN_DIR"); dir && *dir) {
        folder = dir;
    } else {
        void* library = dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!library) library = dlopen("libdecor-0.so.0", RTLD_LAZY);
        if (!library) return false;
        char origin[PATH_MAX] = "";
        const bool found = dlinfo(library, RTLD_DI_ORIGIN, origin) == 0;
        dlclose(library);
        if (!found) return false;
        folder = std::string(origin) + "/libdecor/plugins-1";
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool present = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        present = present || (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0);
    }
    closedir(dir);
    return present;
}

bool onWayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0;
}

Monitor monitorAt(int index) {
    Monitor m;
    if (const char* name = SDL_GetDisplayName(index)) m.name = name;
    SDL_Rect r{0, 0, 0, 0};
    SDL_GetDisplayBounds(index, &r);
    m.bounds = {r.x, r.y, r.w, r.h};
    m.pixelWidth = r.w;
    m.pixelHeight = r.h;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(index, &mode) == 0) {
        m.pixelWidth = mode.w;
        m.pixelHeight = mode.h;
        m.refreshRate = mode.refresh_rate;
    }
    // SDL's Wayland driver gives the scaled (logical) size as the desktop's mode and lists the
    // output's own mode first.
    SDL_DisplayMode native;
    if (onWayland() && SDL_GetDisplayMode(index, 0, &native) == 0 && native.w >= m.pixelWidth &&
        native.h >= m.pixelHeight) {
        m.pixelWidth = native.w;
        m.pixelHeight = native.h;
    }
    return m;
}

// SDL's video for a display the person sees; `forWindows` tells a missing decoration plugin.
bool startVideo(bool offscreen, std::string* whyNot, bool forWindows);

}  // namespace

bool initVideo(bool offscreen, std::string* whyNot) { return startVideo(offscreen, whyNot, true); }

namespace {

bool startVideo(bool offscreen, std::string* whyNot, bool forWindows) {
    if (offscreen) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // Nothing reads the event queue of an offscreen run: SDL's handlers would turn Ctrl-C
        // and SIGTERM into quit events nobody sees, and a long capture could not be stopped.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    // The window manager's close button asks to close; it must not quit on its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // On X11 SDL drops a click it reads within 10 ms of reading a focus change. After a slow
    // frame it reads both at once, however far apart they came, and the click that was to
    // pause is lost; a click that focuses the window counts like any other.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (offscreen) return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    WaylandOffer wayland;
    // A Wayland session with an X display beside it (Xwayland, as GNOME's and KDE's have): SDL
    // would take X11, and a scaled output would show the picture at half its pixels. Wayland
    // comes first where the window gets a title bar there; the person's SDL_VIDEODRIVER wins.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!driverChosen() && environmentSet("WAYLAND_DISPLAY") && environmentSet("DISPLAY")) {
        wayland = askCompositor();
        if (wayland.reached && wayland.seat) {
            if (wayland.serverDecorations || libdecorPluginPresent()) {
                // Over an empty SDL_VIDEODRIVER too, which chooses nothing.
                SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "wayland,x11", SDL_HINT_OVERRIDE);
            } else if (forWindows) {
                std::fprintf(stderr,
                             "quorvane: no libdecor plugin for a title bar on Wayland, so the "
                             "window opens through Xwayland (install libdecor-0-plugin-1-cairo)\n");
                std::fflush(stderr);
            }
        }
    } else if (waylandFirst()) {
        wayland = askCompositor();
        if (wayland.reached && !wayland.seat) {
            if (whyNot) {
                *whyNot =
                    "the Wayland compositor offers no seat (no keyboard, no pointer), and "
                    "SDL cannot start without one";
            }
            return false;
        }
    }
    {
        const QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    }
    // Without a display SDL falls back on drivers that show nothing; that is no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    if (forWindows && onWayland()) {
        if (!wayland.reached) wayland = askCompositor();
        if (!wayland.serverDecorations && !libdecorPluginPresent()) {
            std::fprintf(stderr,
                         "quorvane: no libdecor plugin, so the window has no title bar "
                         "(install libdecor-0-plugin-1-cairo)\n");
            std::fflush(stderr);
        }
    }
    return true;
}

}  // namespace

void quitVideo() {
    // Closing the video subsystem destroys every window, and SDL waits for the unmap of one that
    // another client already destroyed: that would never come. The process is ending anyway.
    if (watchedWindowGone()) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::vector<Monitor> monitors() {
    std::vector<Monitor> all;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) all.push_back(monitorAt(i));
    return all;
}

std::vector<Monitor> listMonitors() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return monitors();
    if (!startVideo(false, nullptr, false)) return {};
    std::vector<Monitor> all = monitors();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return all;
}

Rect usableBounds(int display) {
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &r) != 0) SDL_GetDisplayBounds(display, &r);
    return {r.x, r.y, r.w, r.h};
}

Rect desktopBounds(int display) { return monitorAt(display).bounds; }

GlWindow::~GlWindow() { destroy(); }

bool GlWindow::create(const char* title, int x, int y, int width, int height, bool fullscreen,
                      int depth, bool resizable, bool alphaChannel, int display) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alphaChannel ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (resizable) flags |= SDL_WINDOW_RESIZABLE;
    // Fullscreen, the window is made at the display's size from the start, so it never shows
    // as a small framed window first; the size and place it gets as a window are kept aside.
    windowed = {x, y, width, height};
    SDL_Rect made{x, y, width, height};
    if (fullscreen) SDL_GetDisplayBounds(display, &made);
    for (int bits : {depth, 24}) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, bits);
        SDL_Window* w = SDL_CreateWindow(title, made.x, made.y, made.w, made.h, flags);
        if (!w) continue;

        SDL_GLContext c = SDL_GL_CreateContext(w);
        if (!c) {
            SDL_DestroyWindow(w);
            continue;
        }
        window = w;
        context = c;
        SDL_GL_MakeCurrent(w, c);
        watchWindow(SDL_GetWindowID(w));
        return true;
    }
    return false;
}

void GlWindow::show() {
    auto* w = static_cast<SDL_Window*>(window);
    if (!w) return;
    SDL_ShowWindow(w);
    // Until the window manager has mapped it (and, fullscreen, spread it over the display) a
    // frame drawn now would not cover it.
    const Monitor display = monitorAt(SDL_GetWindowDisplayIndex(w));
    auto ready = [&] {
        if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) return false;
        if (!isFullscreen()) return true;
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(w, &width, &height);
        return width == display.pixelWidth && height == display.pixelHeight;
    };
    const Uint64 deadline = SDL_GetTicks64() + 2000;
    while (!ready() && SDL_GetTicks64() < deadline) {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
}

void GlWindow::placeClientAt(int x, int y) {
    auto* w = static_cast<SDL_Window*>(window);
    if (!w || isFullscreen()) return;
    // The window manager tells the frame's size a moment after mapping; SDL needs it to place
    // the client area rather than the frame. A manager that draws no frame never tells; the
    // wait ends after two seconds then. Events stay queued for the loop.
    const Uint64 deadline = SDL_GetTicks64() + 2000;
    bool known = false;
    while (!known && SDL_GetTicks64() < deadline) {
        SDL_PumpEvents();
        known = frameKnown(w);
        if (!known) SDL_Delay(5);
    }
    SDL_SetWindowPosition(w, x, y);
    placementPending = !known;
    pendingX = x;
    pendingY = y;
    pendingUntil = SDL_GetTicks64() + 20000;
}

void GlWindow::settlePlacement() {
    if (!placementPending) return;
    auto* w = static_cast<SDL_Window*>(window);
    if (!w || isFullscreen() || SDL_GetTicks64() > pendingUntil) {
        placementPending = false;
        return;
    }
    if (!frameKnown(w)) return;
    placementPending = false;
    SDL_SetWindowPosition(w, pendingX, pendingY);
}

void GlWindow::maximize() {
    if (!window) return;
    if (isFullscreen()) {
        windowedMaximized = true;
        return;
    }
    SDL_MaximizeWindow(static_cast<SDL_Window*>(window));
}

bool GlWindow::setFullscreen(bool fullscreen) {
    auto* w = static_cast<SDL_Window*>(window);
    if (!w || fullscreen == isFullscreen()) return w != nullptr;
    if (fullscreen) {
        // Kept as the window is now, moved, resized or maximised, for the way back.
        windowedMaximized = (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED) != 0;
        SDL_GetWindowPosition(w, &windowed.x, &windowed.y);
        SDL_GetWindowSize(w, &windowed.w, &windowed.h);
        return SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    if (SDL_SetWindowFullscreen(w, 0) != 0) return false;
    // A window as large as the display would put its frame off the screen: it fills the work
    // area as the window manager's maximise does.
    if (windowedMaximized) {
        SDL_MaximizeWindow(w);
        return true;
    }
    SDL_SetWindowSize(w, windowed.w, windowed.h);
    placeClientAt(windowed.x, windowed.y);
    return true;
}

bool GlWindow::isFullscreen() const {
    auto* w = static_cast<SDL_Window*>(window);
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void GlWindow::drawableSize(int& width, int& height) const {
    width = height = 0;
    if (window) SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &width, &height);
}

double GlWindow::pixelScale() const {
    if (!window) return 1.0;
    int width = 0, pixels = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &width, nullptr);
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &pixels, nullptr);
    return width > 0 && pixels > 0 ? static_cast<double>(pixels) / width : 1.0;
}

void GlWindow::setTitle(const char* title) {
    if (window) SDL_SetWindowTitle(static_cast<SDL_Window*>(window), title);
}

int GlWindow::setVsync(bool on) {
    if (!window) return 0;
    if (!on) {
        SDL_GL_SetSwapInterval(0);
    } else if (SDL_GL_SetSwapInterval(-1) != 0) {
        SDL_GL_SetSwapInterval(1);
    }
    return swapInterval();
}

int GlWindow::swapInterval() const { return window ? SDL_GL_GetSwapInterval() : 0; }

int GlWindow::displayIndex() const {
    if (!window) return 0;
    const int index = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window));
    return index < 0 ? 0 : index;
}

int GlWindow::refreshRate() const { return monitorAt(displayIndex()).refreshRate; }

void GlWindow::swap() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window)); }

bool GlWindow::releaseCurrent() {
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), nullptr) == 0;
}

bool GlWindow::deleteContext() {
    if (!context) return false;
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    context = nullptr;
    return true;
}

void GlWindow::destroy() {
    deleteContext();
    // SDL would wait forever for the unmap of a window another client already destroyed; the
    // process ends soon after, so the handle is left to it.
    if (window && !watchedWindowGone()) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
    window = nullptr;
}

std::uint32_t GlWindow::windowId() const {
    return window ? SDL_GetWindowID(static_cast<SDL_Window*>(window)) : 0;
}

int GlWindow::depthBits() const {
    int bits = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &bits);
    return bits;
}

void* getProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void setCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void suppressScreenSaver() { SDL_DisableScreenSaver(); }

void allowScreenSaver() { SDL_EnableScreenSaver(); }

}  // namespace quorvane::platform
