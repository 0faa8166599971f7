/*
 * Passes on SDL's high-resolution counter and its ticks per second as signed 64-bit values.
 */
#include "platform/Clock.h"

#include <SDL2/SDL.h>

namespace quorvane::platform {

std::int64_t performanceCounter() { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

std::int64_t performanceFrequency() {
    return static_cast<std::int64_t>(SDL_GetPerformanceFrequency());
}

}  // namespace quorvane::platform
