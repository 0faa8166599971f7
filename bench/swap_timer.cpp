// LD_PRELOAD probe for the player: reports on stderr when each of the first frames reaches the
// screen (seconds since the process started) and the frames per second of every following
// second. Measures the real player without changing it.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point processStart = Clock::now();
Clock::time_point windowStart;
long swaps = 0;
long framesInWindow = 0;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    real(window);
    ++swaps;
    if (swaps <= 3)
        std::fprintf(stderr, "swap-timer: swap %ld at %.3f s\n", swaps, since(processStart));
    if (swaps == 3) windowStart = Clock::now();
    if (swaps > 3) {
        ++framesInWindow;
        const double elapsed = since(windowStart);
        if (elapsed >= 1.0) {
            std::fprintf(stderr, "swap-timer: %.1f frames/s\n", framesInWindow / elapsed);
            framesInWindow = 0;
            windowStart = Clock::now();
        }
    }
}
