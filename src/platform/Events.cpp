#include "platform/Events.h"

#include <SDL2/SDL.h>

namespace quorvane::platform {

namespace {

Uint32 eventBase() {
    static const Uint32 base = SDL_RegisterEvents(2);
    return base;
}

void push(Uint32 type, int code) {
    SDL_Event e{};
    e.type = type;
    e.user.code = code;
    SDL_PushEvent(&e);
}

// The key of a key press the player reacts to; false for any other key.
bool playerKey(const SDL_KeyboardEvent& k, Key& key) {
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    switch (k.keysym.sym) {
        case SDLK_SPACE:
            key = Key::Space;
            return true;
        case SDLK_LEFT:
            key = Key::Left;
            return true;
        case SDLK_RIGHT:
            key = Key::Right;
            return true;
        case SDLK_PAGEUP:
            key = Key::PageUp;
            return true;
        case SDLK_PAGEDOWN:
            key = Key::PageDown;
            return true;
        case SDLK_HOME:
            key = Key::Home;
            return true;
        case SDLK_F11:
            key = Key::F11;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            key = Key::AltEnter;
            return alt;
        default:
            return false;
    }
}

Event translate(const SDL_Event& e) {
    const Uint32 base = eventBase();
    if (e.type == base) return {EventType::CloseRequest, 0};
    if (e.type == base + 1) return {EventType::Quit, e.user.code};
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
        return {EventType::CloseRequest, 0};
    if (e.type == SDL_KEYDOWN) {
        Event k{EventType::Key, 0};
        return playerKey(e.key, k.key) ? k : Event{};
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
    return {};
}

}  // namespace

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

}  // namespace quorvane::platform
