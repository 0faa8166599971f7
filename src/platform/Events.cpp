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

}  // namespace

bool eventPending() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

Event waitEvent() {
    SDL_Event e;
    if (SDL_WaitEvent(&e) == 0) return {};
    const Uint32 base = eventBase();
    if (e.type == base) return {EventType::CloseRequest, 0};
    if (e.type == base + 1) return {EventType::Quit, e.user.code};
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
        return {EventType::CloseRequest, 0};
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        return {EventType::CloseRequest, 0};
    }
    if (e.type == SDL_QUIT) return {EventType::CloseRequest, 0};
    return {};
}

void postCloseRequest() { push(eventBase(), 0); }

void postQuit(int code) { push(eventBase() + 1, code); }

}  // namespace quorvane::platform
