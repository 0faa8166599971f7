#include "platform/Window.h"

#include <SDL2/SDL.h>

#include <initializer_list>

#include "platform/Events.h"

namespace quorvane::platform {

bool initVideo(bool offscreen) {
    if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // The window manager's close button asks to close; it must not quit on its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

void quitVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

Rect usableBounds() {
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) SDL_GetDisplayBounds(0, &r);
    return {r.x, r.y, r.w, r.h};
}

bool displayHasMode(int width, int height) {
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) {
            return true;
        }
    }
    return false;
}

GlWindow::~GlWindow() { destroy(); }

bool GlWindow::create(const char* title, int x, int y, int width, int height, bool fullscreen,
                      int depth) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    for (int bits : {depth, 24}) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, bits);
        SDL_Window* w = SDL_CreateWindow(title, x, y, width, height, flags);
        if (!w) continue;
        if (fullscreen) {
            SDL_DisplayMode mode{0, width, height, 0, nullptr};
            SDL_DisplayMode closest;
            if (SDL_GetClosestDisplayMode(0, &mode, &closest))
                SDL_SetWindowDisplayMode(w, &closest);
        }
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
    if (window) SDL_ShowWindow(static_cast<SDL_Window*>(window));
}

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

void GlWindow::restoreDisplayMode() {
    if (window) SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window), 0);
}

void GlWindow::destroy() {
    deleteContext();
    if (window) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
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

}  // namespace quorvane::platform
