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

bool parseInt(std::string_view text, int low, int high, int& out) {
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
}

bool endsWith(const std::string& s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

}  // namespace

OutputKind outputKind(const std::string& output) {
    return endsWith(output, ".mp4") || endsWith(output, ".mkv") ? OutputKind::Video
                                                                : OutputKind::PngFolder;
}

long frameCount(double from, double to, int fps) {
    if (!(to > from) || fps <= 0) return 0;
    // Frames at from + i/fps that lie before `to`; a frame within rounding of `to` is `to`
    // itself and excluded (17.9 + 4/20 must not count as earlier than 18.1).
    constexpr double tolerance = 1e-9;
    long n = static_cast<long>(std::ceil((to - from) * fps - tolerance));
    while (n > 0 && frameTime(from, fps, n - 1) >= to - tolerance) --n;
    while (frameTime(from, fps, n) < to - tolerance) ++n;
    return n;
}

std::string captureUsage() {
    return "usage: quorvane-capture [-C DIR] [--size WxH] MODE\n"
           "\n"
           "Draws the piece without a window on a fixed time step, reading data/ from the working\n"
           "directory, else from the installed data. The same command gives the same frames\n"
           "every time.\n"
           "\n"
           "modes:\n"
           "  --at T [--fps N] -o FILE.png\n"
           "        one frame at demo time T seconds: exactly the frame a run from 0 at N frames\n"
           "        per second shows at T (an exact seek)\n"
           "  [--from A] [--to B] [--fps N] [--crf Q] -o OUT.mp4 | OUT.mkv | DIR/\n"
           "        every frame from A (included) to B (excluded), 1/N s apart, drawn in order by\n"
           "        one set of effects after an exact seek to A; a video (H.264, yuv420p, the "
           "music of the same span muxed\n"
           "        in, encoded by the ffmpeg program) or numbered PNGs in DIR (any -o that does\n"
           "        not end in .mp4 or .mkv); a progress bar on stderr. H.264 needs even sides:\n"
           "        an odd width or height loses its last column or row in the video\n"
           "  --bench [--from A] [--to B] [--fps N] [--csv F.csv] [--plot F.png]\n"
           "        draws every frame as fast as it can without writing it and prints, per scene\n"
           "        (the set of active rows), frames, median, 95th percentile and worst frame\n"
           "        time, then the total; the CSV has one line per frame (time, ms, rows), the\n"
           "        plot (gnuplot) shows frame time against demo time with the scenes marked\n"
           "\n"
           "options:\n"
           "  --size WxH    frame size, each side 16..8192 (default 640x480); the picture is\n"
           "                framed like the player: the largest centred 2:1 band\n"
           "  --from A      first frame time in seconds (default 0)\n"
           "  --to B        end time in seconds, excluded (default 141.7)\n"
           "  --fps N       frames per second, 1..1000 (default 60)\n"
           "  --crf Q       H.264 quality, 0 (lossless) .. 51 (default 18)\n"
           "  -C DIR        change to DIR first (the folder that holds data/); relative paths\n"
           "                given to -o, --csv and --plot are then taken from DIR\n"
           "  --help        show this text\n"
           "  --version     show the version\n";
}

std::optional<CaptureOptions> parseCaptureOptions(int argc, const char* const* argv,
                                                  std::string& error) {
    CaptureOptions o;
    bool help = false, version = false, bench = false, haveAt = false, haveSpan = false,
         haveFps = false;
    auto value = [&](int& i, std::string_view name) -> const char* {
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    auto seconds = [&](int& i, std::string_view name, double& out) {
        const char* v = value(i, name);
        if (!v) return false;
        if (!parseSeconds(v, out)) {
            error = std::string(name) + ": not a finite number of seconds: " + v;
            return false;
        }
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--bench") {
            bench = true;
        } else if (arg == "--at") {
            if (!seconds(i, arg, o.at)) return std::nullopt;
            haveAt = true;
        } else if (arg == "--from") {
            if (!seconds(i, arg, o.from)) return std::nullopt;
            haveSpan = true;
        } else if (arg == "--to") {
            if (!seconds(i, arg, o.to)) return std::nullopt;
            haveSpan = true;
        } else if (arg == "--fps") {
            const char* v = value(i, arg);
            if (!v) return std::nullopt;
            if (!parseInt(v, 1, 1000, o.fps)) {
                error = std::string("--fps: expected a whole number 1..1000: ") + v;
                return std::nullopt;
            }
            haveFps = true;
        } else if (arg == "--crf") {
            const char* v = value(i, arg);
            if (!v) return std::nullopt;
            if (!parseInt(v, 0, 51, o.crf)) {
                error = std::string("--crf: expected a whole number 0..51: ") + v;
                return std::nullopt;
            }
        } else if (arg == "-o" || arg == "--csv" || arg == "--plot" || arg == "-C") {
            const char* v = value(i, arg);
            if (!v) return std::nullopt;
            if (*v == '\0') {
                error = std::string(arg) + ": empty path";
                return std::nullopt;
            }
            (arg == "-o"       ? o.output
             : arg == "--csv"  ? o.csv
             : arg == "--plot" ? o.plot
                               : o.directory) = v;
        } else if (arg == "--size") {
            const char* v = value(i, arg);
            if (!v) return std::nullopt;
            const std::string_view s = v;
            const auto x = s.find('x');
            if (x == std::string_view::npos ||
                !parseInt(s.substr(0, x), minSide, maxSide, o.width) ||
                !parseInt(s.substr(x + 1), minSide, maxSide, o.height)) {
                error = std::string("--size: expected WxH with each side in 16..8192: ") + v;
                return std::nullopt;
            }
        } else {
            error = "unknown option " + std::string(arg) + " (see --help)";
            return std::nullopt;
        }
    }
    if (help || version) {
        o.mode = help ? Mode::Help : Mode::Version;
        return o;
    }
    if (bench) {
        if (haveAt) {
            error = "--bench takes --from/--to, not --at";
            return std::nullopt;
        }
        if (!o.output.empty()) {
            error = "--bench writes no frames; use --csv or --plot for its results";
            return std::nullopt;
        }
        o.mode = Mode::Bench;
    } else if (haveAt) {
        if (haveSpan) {
            error = "--at draws one frame; it does not take --from or --to";
            return std::nullopt;
        }
        o.mode = Mode::Frame;
    } else if (haveSpan || haveFps || !o.output.empty()) {
        o.mode = Mode::Sequence;
    } else {
        error = "nothing to do: give --at T, a span with -o, or --bench (see --help)";
        return std::nullopt;
    }
    if (o.mode != Mode::Bench && o.output.empty()) {
        error = "no output: give -o";
        return std::nullopt;
    }
    if (o.mode != Mode::Frame && !(o.to > o.from)) {
        error = "--to must be later than --from";
        return std::nullopt;
    }
    if (o.mode != Mode::Bench && (!o.csv.empty() || !o.plot.empty())) {
        error = "--csv and --plot belong to --bench";
        return std::nullopt;
    }
    return o;
}

}  // namespace quorvane::capture
