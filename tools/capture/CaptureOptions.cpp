#include "CaptureOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quorvane::capture {

namespace {

bool parseSeconds(const char* text, double& out) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseSide(std::string_view text, int& out) {
    if (text.empty() || text.size() > 5) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < minSide || v > maxSide) return false;
    out = v;
    return true;
}

}  // namespace

std::string captureUsage() {
    return "usage: quorvane-capture [-C DIR] --at T -o FILE.png [--size WxH]\n"
           "\n"
           "Draws the piece without a window, reading data/ from the working directory.\n"
           "  --at T        one frame at demo time T seconds, drawn by freshly built effects\n"
           "  -o FILE       where to write the frame (an RGB PNG of exactly W x H)\n"
           "  --size WxH    frame size, each side 16..8192 (default 640x480); the picture is\n"
           "                letterboxed like the player's: viewport (0, H/6, W, 2H/3)\n"
           "  -C DIR        change to DIR first (the folder that holds data/)\n"
           "  --help        show this text\n";
}

std::optional<CaptureOptions> parseCaptureOptions(int argc, const char* const* argv,
                                                  std::string& error) {
    CaptureOptions o;
    auto value = [&](int& i, const char* name) -> const char* {
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--at") {
            const char* v = value(i, "--at");
            if (!v) return std::nullopt;
            double t = 0.0;
            if (!parseSeconds(v, t)) {
                error = std::string("--at: not a finite number of seconds: ") + v;
                return std::nullopt;
            }
            o.at = t;
        } else if (arg == "-o") {
            const char* v = value(i, "-o");
            if (!v) return std::nullopt;
            o.output = v;
        } else if (arg == "--size") {
            const char* v = value(i, "--size");
            if (!v) return std::nullopt;
            const std::string_view s = v;
            const auto x = s.find('x');
            if (x == std::string_view::npos || !parseSide(s.substr(0, x), o.width) ||
                !parseSide(s.substr(x + 1), o.height)) {
                error = std::string("--size: expected WxH with each side in 16..8192: ") + v;
                return std::nullopt;
            }
        } else if (arg == "-C") {
            const char* v = value(i, "-C");
            if (!v) return std::nullopt;
            o.directory = v;
        } else {
            error = "unknown option: " + std::string(arg);
            return std::nullopt;
        }
    }
    if (o.help) return o;
    if (!o.at) {
        error = "nothing to do: give --at T (see --help)";
        return std::nullopt;
    }
    if (o.output.empty()) {
        error = "no output: give -o FILE.png";
        return std::nullopt;
    }
    return o;
}

}  // namespace quorvane::capture
