#pragma once

#include <optional>
#include <string>

namespace quorvane::capture {

struct CaptureOptions {
    bool help = false;
    std::optional<double> at;  // --at T: one frame at demo time T
    std::string output;        // -o
    int width = 640;           // --size WxH
    int height = 480;
    std::string directory;  // -C DIR
};

inline constexpr int minSide = 16;
inline constexpr int maxSide = 8192;

// Parses the command line; on a bad argument returns nothing and sets `error` to one line.
std::optional<CaptureOptions> parseCaptureOptions(int argc, const char* const* argv,
                                                  std::string& error);
std::string captureUsage();

}  // namespace quorvane::capture
