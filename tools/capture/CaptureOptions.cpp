/*
 * Turns a command line into one checked CaptureOptions and holds the rules for frame rates, spans,
 * parts and output names. parseCaptureOptions() reads the options, picks the mode from those
 * given, then tests the combinations; a refusal comes back as an exit status. It leaves the kind
 * of output unjudged: checkOutput() does that afterwards, from the current directory, and also
 * fills in a missing crf, so it has to run before the crf is used. The small parsers write their
 * result only on success. frameCount() is the one count behind both the span limit and the part
 * limit.
 */
#include "CaptureOptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "VideoEncoder.h"
#include "cli/CommandLine.h"

namespace quorvane::capture {

namespace {

// Accepts a text only when strtod reads it to its end: without a number end stays at text, and
// "1.5s" leaves end on the s. strtod also takes "inf" and "nan", which isfinite() turns away.
bool parseSeconds(const char* text, double& out) {
    // strtod sets errno on a range error but does not reset it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Digits only: a sign, a space or an empty text is refused, while leading zeros pass, so 0018
// gives 18. Both bounds are included. The limit of six digits keeps v at 999999 or less, so the
// loop cannot overflow an int.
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

// The tail must be given in lower case, because only the letters of s are folded: OUT.MP4 ends
// with .mp4. The folding covers A to Z and does not depend on the locale.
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

// Splits at the first slash: 3/8 gives index 3 of 8 parts, and 3/8/2 is refused because its right
// side, 8/2, is not all digits.
bool parsePart(const std::string& text, int& index, int& parts) {
    const std::string_view t = text;
    const auto slash = t.find('/');
    int k = 0, n = 0;
    // The missing slash has to be tested first: npos + 1 wraps to 0, and the second substr would
    // then take the whole text for N.
    if (slash == std::string_view::npos || !parseInt(t.substr(0, slash), 1, maxParts, k) ||
        !parseInt(t.substr(slash + 1), 1, maxParts, n) || k > n) {
        return false;
    }
    index = k;
    parts = n;
    return true;
}

const char* const acceptedOutputs =
    "OUT.mp4 or OUT.mkv (H.264 + AAC), OUT.webm (VP9 + Opus), - (YUV4MPEG2 on standard output) "
    "or a folder DIR/ (PNG frames and audio.wav)";

OutputKind outputKind(const std::string& output) {
    if (output == "-") return OutputKind::Stream;
    if (endsWith(output, ".mp4")) return OutputKind::Mp4;
    if (endsWith(output, ".mkv")) return OutputKind::Mkv;
    if (endsWith(output, ".webm")) return OutputKind::Webm;
    // stat() looks up a relative name in the current directory, so the answer can change after a
    // change of directory. A trailing slash needs no existing folder; without one, a folder that
    // does not exist yet gives Unknown.
    struct stat st;
    if ((!output.empty() && output.back() == '/') ||
        (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        return OutputKind::PngFolder;
    }
    return OutputKind::Unknown;
}

// Anything but WebM and MKV comes out as Mp4, even a stream or a folder, so ask isVideo() first,
// as checkOutput() does.
Container containerOf(OutputKind kind) {
    return kind == OutputKind::Webm  ? Container::Webm
           : kind == OutputKind::Mkv ? Container::Mkv
                                     : Container::Mp4;
}

bool isVideo(OutputKind kind) {
    return kind == OutputKind::Mp4 || kind == OutputKind::Mkv || kind == OutputKind::Webm;
}

// The fraction is printed as held, not reduced: 60/1 gives 60, but 120/2 gives 120/2.
std::string FrameRate::text() const {
    return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

bool parseFrameRate(const std::string& text, FrameRate& rate) {
    // Seven digits at most keep v below 10,000,000, which fits even a 32-bit long. The range test
    // also refuses 0, so a parsed denominator cannot make value() divide by zero.
    auto whole = [](std::string_view t, long& out) {
        if (t.empty() || t.size() > 7) return false;
        long v = 0;
        for (char c : t) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        out = v;
        return v >= 1 && v <= 1'000'000;
    };
    const std::string_view t = text;
    const auto slash = t.find('/');
    FrameRate r;
    r.den = 1;
    // Without a slash, substr(0, npos) is the whole text and den stays 1.
    if (!whole(t.substr(0, slash), r.num)) return false;
    if (slash != std::string_view::npos && !whole(t.substr(slash + 1), r.den)) return false;
    // Multiplying instead of dividing keeps the comparison exact: 30000/1001 passes since 30000 <=
    // 1001000, and plain 1001 is refused since 1001 > 1000. The product is at most 1,000,000,000,
    // so a 32-bit long holds it.
    if (r.num > maxRate * r.den) return false;
    rate = r;
    return true;
}

// Estimates the count from the length of the span, then settles it against frameTime(). From 0 to
// 1 at 30000/1001 the estimate is 29.97 and ceil makes it 30: frame 29 lies at about 0.968, inside
// the span, and frame 30 at 1.001, past its end.
long frameCount(double from, double to, FrameRate rate) {
    // The negated comparison makes a NaN end give 0 as well, and the rate test keeps value() from
    // dividing by zero.
    if (!(to > from) || rate.num <= 0 || rate.den <= 0) return 0;
    // Checked in floating point first: a huge span must not reach the integer conversion.
    const double estimate = (to - from) * rate.value();
    // maxFrames + 1 means "too many", whatever the real number, so callers compare with maxFrames
    // and must not use it as a count.
    if (!(estimate <= static_cast<double>(maxFrames))) return maxFrames + 1;
    // Frames at from + i*den/num that lie before `to`; a frame within rounding of `to` is `to`
    // itself and excluded (17.9 + 4/20 must not count as earlier than 18.1).
    constexpr double tolerance = 1e-9;
    // The tolerance is in frames here but in seconds in the two loops. They move n wherever
    // rounding in the estimate disagrees with frameTime(), until frame n - 1 is the last one
    // before the end.
    long n = static_cast<long>(std::ceil(estimate - tolerance));
    while (n > 0 && frameTime(from, rate, n - 1) >= to - tolerance) --n;
    while (frameTime(from, rate, n) < to - tolerance) ++n;
    // The second loop can lift n past the limit, so the result is capped once more.
    return n > maxFrames ? maxFrames + 1 : n;
}

// The tests build on each other: both ends inside the piece, then their order, then the count, so
// frameCount() is only asked about a bounded span that runs forward.
bool checkSpan(double from, double to, FrameRate rate, std::string& error) {
    char text[200];
    if (from < 0.0 || from > cli::pieceEndTime || to < 0.0 || to > cli::pieceEndTime) {
        std::snprintf(text, sizeof text,
                      "--from %g --to %g: the piece runs from 0 to %g s; give times inside it",
                      from, to, cli::pieceEndTime);
        error = text;
        return false;
    }
    if (!(to > from)) {
        error = "--to must be later than --from";
        return false;
    }
    const long n = frameCount(from, to, rate);
    if (n > maxFrames) {
        // The string from rate.text() is a temporary that lives until this call ends, so its
        // c_str() is valid only inside the call.
        std::snprintf(text, sizeof text,
                      "%g s at %s fps is more than %ld frames; choose a shorter span or a lower "
                      "--fps",
                      to - from, rate.text().c_str(), maxFrames);
        error = text;
        return false;
    }
    return true;
}

// Call it once parseCaptureOptions() has succeeded and the -C directory is in effect, because
// outputKind() may look at the disk. It can change the options: a crf still at -1 becomes the
// default of the chosen container.
bool checkOutput(CaptureOptions& o, std::string& error) {
    if (o.mode == Mode::Frame && !endsWith(o.output, ".png")) {
        error = "-o " + o.output + ": --at writes a PNG file; give a name ending in .png";
        return false;
    }
    // Joining ends here, before the tests on parts, lossless and crf, since parseCaptureOptions()
    // refuses those options next to --join.
    if (o.mode == Mode::Join) {
        if (!isVideo(outputKind(o.output))) {
            error = "--join " + o.output + ": the joined video is OUT.mp4, OUT.mkv or OUT.webm";
            return false;
        }
        return true;
    }
    // A Frame whose name passed the .png test, and a Bench, which has no output, need nothing
    // more.
    if (o.mode != Mode::Sequence) return true;
    const OutputKind kind = outputKind(o.output);
    if (kind == OutputKind::Unknown) {
        error = "-o " + o.output + ": expected " + acceptedOutputs;
        return false;
    }
    // parts is above 0 only when --part was given, as parsePart() accepts no number below 1.
    if (o.parts > 0 && !isVideo(kind)) {
        error = "-o " + o.output + ": --part writes a video (OUT.mp4, OUT.mkv or OUT.webm)";
        return false;
    }
    if (o.lossless && kind != OutputKind::Mkv) {
        error =
            "-o " + o.output + ": --lossless writes FFV1 in Matroska; give a name ending in .mkv";
        return false;
    }
    // A folder, the stream and lossless video return before the crf is looked at, so it may still
    // be -1 afterwards.
    if (!isVideo(kind) || o.lossless) return true;
    const Container c = containerOf(kind);
    if (o.crf < 0) o.crf = defaultCrf(c);
    // The upper limit can only be tested now that the container is known. A crf of 60 passes the
    // 0..63 test in parseCaptureOptions(); by the ranges in the help it then suits VP9 but not
    // H.264.
    if (o.crf > maxCrf(c)) {
        error = "--crf: expected a whole number 0.." + std::to_string(maxCrf(c)) + " for " +
                (c == Container::Webm ? "VP9" : "H.264") + ": " + std::to_string(o.crf);
        return false;
    }
    return true;
}

// The end time, side limits, maxRate and maxParts are inserted from the values the checks use.
// Other numbers, such as the default size, the crf ranges and the 2..4 of --supersample, are typed
// into the text and must be changed by hand along with the code.
std::string captureUsage() {
    const std::string end = cli::pieceEndText(), sides = cli::frameSideText();
    return "usage: quorvane-capture [-C DIR] [--size WxH] MODE\n"
           "\n"
           "Draws the piece without a window on a fixed time step, reading data/ from the working\n"
           "directory, else from the installed data. The same command gives the same frames\n"
           "every time.\n"
           "\n"
           "modes:\n"
           "  --at T [--fps N|N/D] -o FILE.png\n"
           "        the frame a run from 0 at N fps (default 60) shows at demo time T (0.." +
           end +
           ")\n"
           "  [--from A] [--to B] [--fps N|N/D] [--preset P] [--crf Q] [--lossless] -o OUT\n"
           "        every frame from A (included) to B (excluded), frame i at A + i/N; OUT is\n"
           "          OUT.mp4, OUT.mkv  H.264 + AAC (MP4 with fast start)\n"
           "          OUT.webm          VP9 + Opus\n"
           "          -                 YUV4MPEG2 on standard output, for your own encoder\n"
           "          DIR/              numbered PNGs and audio.wav of the same span\n"
           "        (extensions in any case; anything else is refused). Video is BT.709 at\n"
           "        limited range, chroma sited left, tagged, encoded by the ffmpeg program with\n"
           "        the music of the span; an odd width or height loses its last column or row\n"
           "        in a video. Ctrl-C stops and finishes a playable file of the frames so far.\n"
           "        Progress on stderr, then a summary line\n"
           "  ... --part K/N -o PART.mp4|.mkv|.webm\n"
           "        the K-th of N consecutive pieces of the span, cut between frames, as video\n"
           "        without sound, for renders shared between runs or machines\n"
           "  --join OUT PART...\n"
           "        puts the N parts of one render together in OUT (the kind of video they are)\n"
           "        without encoding them again, and adds the music of the whole span\n"
           "  --bench [--from A] [--to B] [--fps N|N/D] [--csv F.csv] [--plot F.png]\n"
           "        draws every frame as fast as it can without writing it and prints, per scene\n"
           "        (the set of active rows), frames, median and 95th percentile of wall and CPU\n"
           "        time, worst wall time, then the total; the CSV has one line per frame\n"
           "        (time,wall_ms,cpu_ms,rows), the plot (gnuplot) shows both against demo time\n"
           "        with the scenes and the 16.7 ms line\n"
           "\n"
           "options (--opt value and --opt=value alike):\n"
           "  --size WxH    frame size, each side " +
           sides +
           " (default 640x480); the picture is\n"
           "                framed like the player: the largest centred 2:1 band\n"
           "  --from A      first frame time in seconds, 0.." +
           end +
           " (default 0)\n"
           "  --to B        end time in seconds, excluded, up to " +
           end + " (default " + end +
           ")\n"
           "  --fps N|N/D   frames per second, up to " +
           std::to_string(maxRate) +
           ", such as 60 or 30000/1001 (default 60)\n"
           "  --preset P    x264's speed preset, ultrafast .. placebo (default veryfast); for\n"
           "                WebM it picks libvpx's speed step\n"
           "  --crf Q       quality: H.264 0 (lossless) .. 51 (default 18), VP9 0 .. 63\n"
           "                (default 31)\n"
           "  --lossless    with -o OUT.mkv: the RGB frames kept exactly (FFV1, every frame a key\n"
           "                frame) with the music in FLAC, for an archive or an editor\n"
           "  --part K/N    with a video -o: only the K-th of N parts of the span (1 <= K <= N\n"
           "                <= " +
           std::to_string(maxParts) +
           ")\n"
           "  --supersample N  draw at N (2..4) times the size and average each N x N block in\n"
           "                linear light: smooth edges at the size asked for (N x N the work)\n"
           "  -C DIR        change to DIR first (the folder that holds data/); relative paths\n"
           "                given to -o, --csv and --plot are then taken from DIR\n"
           "  --overlay     draws the player's study overlay (the rows drawn, the strip chart,\n"
           "                the frame times) into the frames, for explaining videos; its frame\n"
           "                times differ from run to run\n"
           "  --help        show this text\n"
           "  --version     show the version\n"
           "\n"
           "exit status: 0 done; 1 failed while running (the renderer, ffmpeg, the disk); 2\n"
           "refused before anything was drawn (options, times, names, missing data or programs)\n";
}

ParsedCaptureOptions parseCaptureOptions(int argc, char** argv) {
    // Each entry gives a name, a short letter or 0, and whether a value follows. A new entry also
    // needs its own branch in the loop over given() below: a name without one ends up in the last
    // branch, which stores its value as the directory.
    cli::CommandLine line("quorvane-capture", captureUsage(),
                          {{"at", 0, true},
                           {"from", 0, true},
                           {"to", 0, true},
                           {"fps", 0, true},
                           {"crf", 0, true},
                           {"preset", 0, true},
                           {"size", 0, true},
                           {"o", 'o', true},
                           {"C", 'C', true},
                           {"csv", 0, true},
                           {"plot", 0, true},
                           {"bench"},
                           {"lossless"},
                           {"overlay"},
                           {"supersample", 0, true},
                           {"part", 0, true},
                           {"join", 0, true}});
    ParsedCaptureOptions parsed;
    // With a status set, the options are still at their defaults and the caller has only the
    // status to act on.
    if (const auto status = line.parse(argc, argv)) {
        parsed.exitStatus = status;
        return parsed;
    }
    CaptureOptions& o = parsed.options;
    // Returns a copy of parsed with the status set. Options read before the refusal remain in it,
    // so the caller must look at exitStatus before using them.
    auto refuse = [&](const std::string& message) {
        parsed.exitStatus = line.refuse(message);
        return parsed;
    };
    // --join is looked for ahead of the main loop because it changes what the operands mean: here
    // they are the part files, in any other mode they are an error.
    const auto joining = std::find_if(line.given().begin(), line.given().end(),
                                      [](const cli::GivenOption& g) { return g.name == "join"; });
    if (joining != line.given().end()) {
        for (const cli::GivenOption& given : line.given()) {
            const std::string flag = (given.name.size() == 1 ? "-" : "--") + given.name;
            if (given.name != "join" && given.name != "C") {
                return refuse("--join takes -C and the part files, not " + flag);
            }
            if (given.value.empty()) return refuse(flag + ": empty path");
        }
        if (line.operands().empty()) return refuse("--join " + joining->value + ": name the parts");
        o.mode = Mode::Join;
        o.output = joining->value;
        for (const auto& given : line.given()) {
            if (given.name == "C") o.directory = given.value;
        }
        o.joined = line.operands();
        // Leaves before the span and size checks, which do not apply to a join; the kind of OUT is
        // left to checkOutput().
        return parsed;
    }
    if (!line.operands().empty()) {
        return refuse("unexpected argument \"" + line.operands().front() + "\" (see --help)");
    }
    // These flags are needed because the defaults of at, from and to are valid times themselves:
    // "--from 0" could not be told from no --from by its value.
    bool bench = false, haveAt = false, haveSpan = false, haveFps = false;
    // Options are taken in the order given() holds them, so a repeated one overwrites the value
    // before it.
    for (const cli::GivenOption& given : line.given()) {
        const std::string& name = given.name;
        const std::string& v = given.value;
        const std::string flag = (name.size() == 1 ? "-" : "--") + name;
        if (name == "bench") {
            bench = true;
        } else if (name == "overlay") {
            o.overlay = true;
        } else if (name == "lossless") {
            o.lossless = true;
        } else if (name == "supersample") {
            if (!parseInt(v, 2, 4, o.supersample)) {
                return refuse("--supersample: expected 2, 3 or 4: " + v);
            }
        } else if (name == "part") {
            if (!parsePart(v, o.part, o.parts)) {
                return refuse("--part: expected K/N with 1 <= K <= N <= " +
                              std::to_string(maxParts) + ": " + v);
            }
        } else if (name == "at" || name == "from" || name == "to") {
            double& target = name == "at" ? o.at : name == "from" ? o.from : o.to;
            if (!parseSeconds(v.c_str(), target)) {
                return refuse(flag + ": not a finite number of seconds: " + v);
            }
            (name == "at" ? haveAt : haveSpan) = true;
        } else if (name == "fps") {
            if (!parseFrameRate(v, o.rate)) {
                return refuse("--fps: expected N or N/D (such as 60 or 30000/1001) up to " +
                              std::to_string(maxRate) + " frames per second: " + v);
            }
            haveFps = true;
        } else if (name == "crf") {
            // Takes the wider of the two ranges, as -o may come later on the line and the encoder
            // is not known yet.
            if (!parseInt(v, 0, 63, o.crf)) {
                return refuse("--crf: expected a whole number 0..51 (H.264) or 0..63 (VP9): " + v);
            }
        } else if (name == "preset") {
            const auto& names = x264Presets();
            // The name must match exactly, so upper case is refused.
            if (std::find(names.begin(), names.end(), v) == names.end()) {
                std::string list;
                for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
                return refuse("--preset: expected one of " + list + ": " + v);
            }
            o.preset = v;
        } else if (name == "size") {
            const std::string_view s = v;
            const auto x = s.find('x');
            // 640x480 splits into 640 and 480. Only a lower-case x separates them, and 640x480x2
            // fails because 480x2 is not all digits.
            if (x == std::string_view::npos ||
                !parseInt(s.substr(0, x), cli::minFrameSide, cli::maxFrameSide, o.width) ||
                !parseInt(s.substr(x + 1), cli::minFrameSide, cli::maxFrameSide, o.height)) {
                return refuse("--size: expected WxH with each side in " + cli::frameSideText() +
                              ": " + v);
            }
        } else {  // the paths: -o, -C, --csv, --plot
            // Refusing an empty path lets the tests below read an empty output, csv or plot as
            // "not given".
            if (v.empty()) return refuse(flag + ": empty path");
            (name == "o"      ? o.output
             : name == "csv"  ? o.csv
             : name == "plot" ? o.plot
                              : o.directory) = v;
        }
    }
    const std::string end = cli::pieceEndText();
    // The order of these branches decides the mode: --bench comes first, then --at, and only then
    // a span, a rate or an output on its own.
    if (bench) {
        if (haveAt) return refuse("--bench takes --from/--to, not --at");
        if (!o.output.empty()) {
            return refuse("--bench writes no frames; use --csv or --plot for its results");
        }
        if (o.overlay) return refuse("--bench writes no frames to draw the overlay into");
        o.mode = Mode::Bench;
    } else if (haveAt) {
        // --fps is allowed with --at, because it sets the rate of the run whose frame is shown.
        if (haveSpan) return refuse("--at draws one frame; it does not take --from or --to");
        o.mode = Mode::Frame;
    } else if (haveSpan || haveFps || !o.output.empty()) {
        // A span or a rate without -o also lands here, so that the next test can answer with the
        // more exact "no output".
        o.mode = Mode::Sequence;
    } else {
        return refuse("nothing to do: give --at T, a span with -o, or --bench (see --help)");
    }
    if (o.mode != Mode::Bench && o.output.empty()) return refuse("no output: give -o");
    if (o.mode == Mode::Frame && !(o.at >= 0.0 && o.at <= cli::pieceEndTime)) {
        return refuse("--at " + cli::numberText(o.at) + ": the piece runs from 0 to " + end + " s");
    }
    std::string error;
    // Frame mode has had its own time test above; a Bench and a Sequence both need a valid span.
    if (o.mode != Mode::Frame && !checkSpan(o.from, o.to, o.rate, error)) return refuse(error);
    if (o.mode != Mode::Bench && (!o.csv.empty() || !o.plot.empty())) {
        return refuse("--csv and --plot belong to --bench");
    }
    // The limit applies to the size drawn, not the size asked for: 640x480 at 4 draws 2560x1920.
    // Sides have at most six digits and the factor is at most 4, so the products fit an int.
    if (o.width * o.supersample > cli::maxFrameSide ||
        o.height * o.supersample > cli::maxFrameSide) {
        return refuse("--supersample " + std::to_string(o.supersample) + " at " +
                      std::to_string(o.width) + "x" + std::to_string(o.height) + " draws at " +
                      std::to_string(o.width * o.supersample) + "x" +
                      std::to_string(o.height * o.supersample) + "; each side drawn is at most " +
                      std::to_string(cli::maxFrameSide));
    }
    if (o.parts > 0) {
        if (o.mode != Mode::Sequence) return refuse("--part belongs to a video of a span");
        const long count = frameCount(o.from, o.to, o.rate);
        // With fewer frames than parts some part would be empty: 5 frames cannot fill 8 parts. The
        // whole set is refused, whichever K was asked for.
        if (count < o.parts) {
            return refuse("--part " + std::to_string(o.part) + "/" + std::to_string(o.parts) +
                          ": the span has only " + std::to_string(count) + " frames");
        }
    }
    // Only the mode is tested here; that the name ends in .mkv is checked by checkOutput().
    if (o.lossless && o.mode != Mode::Sequence) {
        return refuse("--lossless belongs to a video of a span (-o OUT.mkv)");
    }
    return parsed;
}

}  // namespace quorvane::capture
