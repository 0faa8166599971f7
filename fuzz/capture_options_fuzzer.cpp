// Feeds arbitrary command lines (words between NUL bytes) to quorvane-capture's option reader,
// and checks what an accepted command line promises the rest of the program: a mode, times
// inside the piece, a span of at most the frame limit, sizes and factors in their ranges.
// Help and refusals end with 0 or 2, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Arguments.h"
#include "CaptureOptions.h"
#include "cli/ExitStatus.h"

using namespace quorvane;
using namespace quorvane::capture;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Arguments args("quorvane-capture", data, size);
    const ParsedCaptureOptions parsed = parseCaptureOptions(args.argc(), args.argv());
    if (parsed.exitStatus) {
        if (*parsed.exitStatus != cli::exitDone && *parsed.exitStatus != cli::exitRefused) {
            std::abort();
        }
        return 0;
    }
    const CaptureOptions& o = parsed.options;
    if (o.width < cli::minFrameSide || o.width > cli::maxFrameSide ||
        o.height < cli::minFrameSide || o.height > cli::maxFrameSide || o.supersample < 1 ||
        o.supersample > 4 || o.width * o.supersample > cli::maxFrameSide ||
        o.height * o.supersample > cli::maxFrameSide || o.rate.num < 1 || o.rate.den < 1 ||
        o.rate.value() > maxRate) {
        std::abort();
    }
    switch (o.mode) {
        case Mode::Frame:
            if (!(o.at >= 0.0 && o.at <= cli::pieceEndTime) || o.output.empty()) std::abort();
            break;
        case Mode::Sequence:
        case Mode::Bench: {
            const long frames = frameCount(o.from, o.to, o.rate);
            if (!(o.from >= 0.0 && o.to <= cli::pieceEndTime && o.from < o.to) || frames < 1 ||
                frames > maxFrames) {
                std::abort();
            }
            if (o.parts > 0 &&
                (o.part < 1 || o.part > o.parts || o.parts > maxParts || frames < o.parts)) {
                std::abort();
            }
            if (o.mode == Mode::Sequence && o.output.empty()) std::abort();
            break;
        }
        case Mode::Join:
            if (o.output.empty() || o.joined.empty()) std::abort();
            break;
    }
    return 0;
}
