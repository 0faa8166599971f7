// Feeds arbitrary command lines (words between NUL bytes) to the player's option reader, and
// checks what an accepted command line promises the player: a start inside the piece, a sound
// delay within its bounds, a size in range (or the desktop's), a monitor number. Help and
// refusals end with 0 or 2, nothing else.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Arguments.h"
#include "app/PlayerOptions.h"
#include "cli/ExitStatus.h"
#include "cli/Limits.h"

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Arguments args("quorvane", data, size);
    const ParsedPlayerOptions parsed = parsePlayerOptions(args.argc(), args.argv());
    if (parsed.exitCode) {
        if (*parsed.exitCode != cli::exitDone && *parsed.exitCode != cli::exitRefused) {
            std::abort();
        }
        return 0;
    }
    const PlayerOptions& o = parsed.options;
    if (!(o.start >= 0.0 && o.start <= cli::pieceEndTime) ||
        !(std::fabs(o.audioDelay) <= cli::maxAudioDelayMs / 1000.0)) {
        std::abort();
    }
    if (o.width.has_value() != o.height.has_value()) std::abort();
    if (o.width) {
        const bool desktop = *o.width == 0 && *o.height == 0;
        // parseSize's bounds, the largest side a window may ask for.
        const bool inRange =
            *o.width >= 1 && *o.width <= 16384 && *o.height >= 1 && *o.height <= 16384;
        if (!desktop && !inRange) std::abort();
    }
    if (o.display && (*o.display < 0 || *o.display > 999)) std::abort();
    const DisplaySettings s = o.displaySettings();
    if (s.vsync != o.vsync) std::abort();
    return 0;
}
