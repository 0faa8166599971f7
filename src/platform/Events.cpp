#include "platform/Events.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quorvane::platform {

namespace {

Uint32 eventBase() {
    static const Uint32 base = SDL_RegisterEvents(4);
    return base;
}

void push(Uint32 type, int code) {
    SDL_Event e{};
    e.type = type;
    e.user.code = code;
    SDL_PushEvent(&e);
}

// The X window being watched, and whether it is gone.
::Window watchedWindow = 0;
bool watchedGone = false;
int (*previousErrorHandler)(Display*, XErrorEvent*) = nullptr;

// Nothing can be drawn or shown any more; the audio and the rest go with the process.
int connectionLost(Display*) {
    static const char line[] = "quorvane: lost the connection to the display\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
    ::_exit(1);
}

// A request that names our window failing because the window no longer exists is how its
// destruction usually shows first: drawing goes on until the event arrives. Such errors are
// ours to handle (SDL's own handler would make requests from inside Xlib and hang); the
// window counts as gone. Any other error goes where it went before.
int noticeGoneWindow(Display* display, XErrorEvent* error) {
    if (watchedWindow != 0 && error->resourceid == watchedWindow &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        if (!watchedGone) push(eventBase() + 2, 0);  // no X request: safe inside Xlib
        watchedGone = true;
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

// The X event an SDL event carries, or null.
const XEvent* xEventOf(const SDL_Event& e) {
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11)
        return nullptr;
    return &e.syswm.msg->msg.x11.event;
}

bool isWatchedWindowDestroyed(const SDL_Event& e) {
    const XEvent* x = xEventOf(e);
    return x && watchedWindow != 0 && x->type == DestroyNotify &&
           x->xdestroywindow.window == watchedWindow;
}

// SDL counts a double-click by when it reads the presses, so two quick presses read on either
// side of a slow frame count as two single clicks. On X the server stamps each press when it
// happens: the clicks are counted from those stamps, as SDL counts them (within 500 ms and 32
// pixels of the press before).
struct PressCount {
    ::Time time = 0;
    int x = 0, y = 0;
    int clicks = 0;
    bool fresh = false;  // counted for the SDL press that follows
};
PressCount xPress;

void countXPress(const SDL_Event& e) {
    const XEvent* event = xEventOf(e);
    if (!event || event->type != ButtonPress || event->xbutton.button != Button1) return;
    const XEvent& x = *event;
    constexpr ::Time doubleClickMs = 500;
    constexpr int radius = 32;
    const bool again = xPress.clicks > 0 && x.xbutton.time - xPress.time <= doubleClickMs &&
                       std::abs(x.xbutton.x - xPress.x) <= radius &&
                       std::abs(x.xbutton.y - xPress.y) <= radius;
    xPress = {x.xbutton.time, x.xbutton.x, x.xbutton.y, again ? xPress.clicks + 1 : 1, true};
}

// SDL's key codes by the names the player's key table uses (the page's KeyboardEvent.code).
constexpr struct {
    SDL_Keycode code;
    const char* name;
} keyNames[] = {
    {SDLK_ESCAPE, "Escape"},
    {SDLK_SPACE, "Space"},
    {SDLK_LEFT, "ArrowLeft"},
    {SDLK_RIGHT, "ArrowRight"},
    {SDLK_PAGEUP, "PageUp"},
    {SDLK_PAGEDOWN, "PageDown"},
    {SDLK_HOME, "Home"},
    {SDLK_F11, "F11"},
    {SDLK_i, "KeyI"},
    {SDLK_RETURN, "Enter"},
    {SDLK_KP_ENTER, "Enter"},
    {SDLK_UP, "ArrowUp"},
    {SDLK_DOWN, "ArrowDown"},
    {SDLK_m, "KeyM"},
    {SDLK_l, "KeyL"},
    {SDLK_F1, "F1"},
    {SDLK_SLASH, "Slash"},
    {SDLK_QUESTION, "Slash"},
    {SDLK_LSHIFT, "ShiftLeft"},
    {SDLK_RSHIFT, "ShiftRight"},
    {SDLK_LALT, "AltLeft"},
    {SDLK_RALT, "AltRight"},
    {SDLK_LCTRL, "ControlLeft"},
    {SDLK_RCTRL, "ControlRight"},
    {SDLK_LGUI, "MetaLeft"},
    {SDLK_RGUI, "MetaRight"},
};

// Any other key is "Unidentified", as the page names a key it cannot place: the player may
// still answer it (any key closes the help).
const char* keyName(SDL_Keycode code) {
    for (const auto& k : keyNames) {
        if (k.code == code) return k.name;
    }
    return "Unidentified";
}

// The finger whose touch is being followed.
bool fingerDown = false;
SDL_FingerID finger = 0;

Event translate(const SDL_Event& e) {
    countXPress(e);
    const Uint32 base = eventBase();
    if (e.type == base) return {EventType::CloseRequest, 0};
    if (e.type == base + 1) return {EventType::Quit, e.user.code};
    if (e.type == base + 2) return {EventType::WindowGone, 0};
    if (e.type == base + 3) return {EventType::Wake, 0};
    if (e.type == SDL_KEYDOWN) {
        Event k{EventType::Key, 0};
        k.key = keyName(e.key.keysym.sym);
        k.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        return k;
    }
    if (e.type == SDL_MOUSEMOTION && e.motion.which != SDL_TOUCH_MOUSEID) {
        Event m{EventType::PointerMotion};
        m.x = e.motion.x;
        m.y = e.motion.y;
        return m;
    }
    // Touches come as finger events below; SDL's mouse copies of them are left out.
    if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
        e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
        Event b{e.type == SDL_MOUSEBUTTONDOWN ? EventType::PointerDown : EventType::PointerUp};
        b.x = e.button.x;
        b.y = e.button.y;
        b.clicks = e.button.clicks;
        if (e.type == SDL_MOUSEBUTTONDOWN && xPress.fresh) b.clicks = xPress.clicks;
        xPress.fresh = false;
        return b;
    }
    if (e.type == SDL_MOUSEWHEEL && e.wheel.which != SDL_TOUCH_MOUSEID && e.wheel.y != 0) {
        Event w{EventType::Wheel};
        w.clicks = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        return w;
    }
    if (e.type == SDL_FINGERDOWN || e.type == SDL_FINGERMOTION || e.type == SDL_FINGERUP) {
        // The first finger only: a second one does not start a gesture of its own.
        if (e.type == SDL_FINGERDOWN && !fingerDown) {
            fingerDown = true;
            finger = e.tfinger.fingerId;
        } else if (!fingerDown || e.tfinger.fingerId != finger) {
            return {};
        }
        Event f{e.type == SDL_FINGERDOWN ? EventType::TouchDown
                : e.type == SDL_FINGERUP ? EventType::TouchUp
                                         : EventType::TouchMove};
        if (e.type == SDL_FINGERUP) fingerDown = false;
        f.x = e.tfinger.x;
        f.y = e.tfinger.y;
        return f;
    }
    if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                return {EventType::CloseRequest, 0};
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                return {EventType::Resized, 0};
            case SDL_WINDOWEVENT_EXPOSED:
                return {EventType::Exposed, 0};
            default:
                return {};
        }
    }
    if (e.type == SDL_QUIT) return {EventType::CloseRequest, 0};
    if (isWatchedWindowDestroyed(e) && !watchedGone) {
        watchedGone = true;
        return {EventType::WindowGone, 0};
    }
    return {};
}

}  // namespace

void watchWindow(std::uint32_t windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watchedWindow = info.info.x11.window;
    watchedGone = false;
    XSetIOErrorHandler(connectionLost);
    previousErrorHandler = XSetErrorHandler(noticeGoneWindow);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool watchedWindowGone() { return watchedGone; }

bool eventPending() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

Event waitEvent() {
    SDL_Event e;
    if (SDL_WaitEvent(&e) == 0) return {};
    return translate(e);
}

Event waitEvent(int milliseconds) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, milliseconds) == 0) return {};
    return translate(e);
}

void postCloseRequest() { push(eventBase(), 0); }

void postQuit(int code) { push(eventBase() + 1, code); }

void postWake() { push(eventBase() + 3, 0); }

}  // namespace quorvane::platform
