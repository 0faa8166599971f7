#pragma once

#include <optional>
#include <string>

#include "timeline/TimeGrid.h"

namespace quorvane::capture {

enum class Mode { Help, Version, Frame, Sequence, Bench };

struct CaptureOptions {
    Mode mode = Mode::Frame;
    double at = 0.0;     // --at T
    double from = 0.0;   // --from A (included)
    double to = 141.7;   // --to B (excluded)
    int fps = 60;        // --fps N
    int crf = 18;        // --crf Q, for H.264
    std::string output;  // -o: FILE.png, VIDEO.mp4/.mkv or DIR/
    int width = 640;     // --size WxH
    int height = 480;
    std::string directory;  // -C DIR
    std::string csv;        // --csv F
    std::string plot;       // --plot F.png
};

inline constexpr int minSide = 16;
inline constexpr int maxSide = 8192;

// What -o names in sequence mode.
enum class OutputKind { Video, PngFolder };
OutputKind outputKind(const std::string& output);

// Parses the command line; on a bad argument returns nothing and sets `error` to one line.
std::optional<CaptureOptions> parseCaptureOptions(int argc, const char* const* argv,
                                                  std::string& error);
std::string captureUsage();

// Number of frames from `from` (included) to `to` (excluded) at 1/fps apart, and the time of
// frame i; times are computed from the index so they do not drift.
long frameCount(double from, double to, int fps);
inline double frameTime(double from, int fps, long i) {
    return sequenceFrameTime(from, static_cast<double>(fps), i);
}

}  // namespace quorvane::capture
