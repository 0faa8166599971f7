/*
 * Reports an error first on stderr, flattened to one line, then in a box that keeps the line
 * breaks.
 */
#include "platform/MessageBox.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

namespace quorvane::platform {

void showErrorBox(const char* text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(stderr, "%s\n", line.c_str());
    // Flushed now because the box blocks until it is dismissed.
    std::fflush(stderr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "", text, nullptr);
}

}  // namespace quorvane::platform
