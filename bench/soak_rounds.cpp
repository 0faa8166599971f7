// Plays the whole piece several times in one process, as a player that starts the piece over
// would: in one offscreen context, each round builds the effects, draws every frame from 0 to
// the end on a fixed step and tears the effects down. Prints the resident memory after each
// round and ends with 1 when the last round's lies more than 1 % above the first's.
// `--new-context` opens a fresh context for every round instead (as the capture tool does).
// Run from the folder that holds data/ (build/):
//   bench/soak_rounds [--rounds N] [--fps N] [--size WxH] [--new-context]
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "OffscreenRenderer.h"
#include "gl/Frame.h"
#include "image/Texture.h"
#include "piece/DemoScript.h"
#include "timeline/Sequencer.h"

namespace {

// Resident memory in KiB, from the kernel's view of this process.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5, fps = 10, width = 320, height = 240;
    bool newContext = false;
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "--new-context") == 0) newContext = true;
        if (value && std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[++i]);
        if (value && std::strcmp(argv[i], "--fps") == 0) fps = std::atoi(argv[++i]);
        if (value && std::strcmp(argv[i], "--size") == 0)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
    }
    if (rounds < 2 || fps < 1 || width < 16 || height < 16) {
        std::fprintf(stderr,
                     "usage: soak_rounds [--rounds N>=2] [--fps N] [--size WxH] [--new-context]\n");
        return 2;
    }
    const long frames = static_cast<long>(quorvane::demoEndTime * fps);
    std::unique_ptr<quorvane::capture::OffscreenRenderer> context;
    long first = 0, last = 0;
    for (int round = 1; round <= rounds; ++round) {
        if (!context || newContext) {
            context.reset();
            context = std::make_unique<quorvane::capture::OffscreenRenderer>();
            std::string error;
            if (!context->open(width, height, error)) {
                std::fprintf(stderr, "soak_rounds: %s\n", error.c_str());
                return 1;
            }
        }
        {
            quorvane::Sequencer sequencer;
            quorvane::initSequencer(sequencer);
            for (long f = 0; f < frames; ++f)
                quorvane::drawFrame(sequencer, static_cast<double>(f) / fps);
            // The context lives on: the pictures' GL objects go before their owners.
            quorvane::deleteTextureObjects();
            sequencer.teardown();
        }
        if (newContext) context.reset();
        // What the allocator keeps for later reuse is not what the piece holds on to.
        malloc_trim(0);
        last = residentKiB();
        if (round == 1) first = last;
        // The allocator's bytes in use tell what is held from what is merely scattered.
        const struct mallinfo2 heap = mallinfo2();
        std::printf("round %d: %ld frames, resident %ld KiB, heap in use %zu KiB\n", round, frames,
                    last, heap.uordblks / 1024);
        std::fflush(stdout);
    }
    const double growth = 100.0 * static_cast<double>(last - first) / static_cast<double>(first);
    std::printf("last round %+.2f %% against the first (limit +1 %%)\n", growth);
    return growth <= 1.0 ? 0 : 1;
}
