/*
 * Turns the capture tool's command line into checked options. One table of options feeds the
 * parser, the help text and the setters that store each value, so these cannot drift apart.
 * Parsing gathers values and notes which were given, then picks the mode, then checks the
 * combination, and the first refusal ends it; a join takes its own shorter path. Output names,
 * frame rates and frame counts are judged by helpers that can be used on their own, and
 * checkOutput is a separate step that parseCaptureOptions does not call.
 */
#include "CaptureOptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "VideoEncoder.h"
#include "cli/CommandLine.h"

namespace quorvane::capture {

namespace {

// Accepts plain digits only, so a sign, a space or an empty text is refused. The limit of six
// characters keeps the value at 999999 or less, so `v` cannot overflow; leading zeros count
// towards it. `out` keeps its old value on failure.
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

// Only `s` is lowered to small letters, so `tail` must be given in lower case: "CLIP.MP4" ends
// with ".mp4", but nothing containing letters would match ".MP4".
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

// "2/5" gives index 2 of 5 parts, while "3/2" fails because k is greater than n. "1/2/3" fails
// too, since the text after the first slash, "2/3", is not all digits. Both outputs are written
// together at the end, so a refusal leaves them as they were.
bool parsePart(const std::string& text, int& index, int& parts) {
    const std::string_view t = text;
    const auto slash = t.find('/');
    int k = 0, n = 0;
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

// The name is judged before the disk, so an existing folder called "x.mp4" still counts as a
// video, while "x.mp4/" is a folder. A folder that does not exist yet needs the trailing slash.
// The stat call resolves relative names from the current directory, so the answer can change after
// a change of directory.
OutputKind outputKind(const std::string& output) {
    if (output == "-") return OutputKind::Stream;
    if (endsWith(output, ".mp4")) return OutputKind::Mp4;
    if (endsWith(output, ".mkv")) return OutputKind::Mkv;
    if (endsWith(output, ".webm")) return OutputKind::Webm;
    struct stat st;
    if ((!output.empty() && output.back() == '/') ||
        (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        return OutputKind::PngFolder;
    }
    return OutputKind::Unknown;
}

// Every kind other than WebM and MKV falls through to MP4, including a stream or a folder, so test
// isVideo first, as checkOutput does.
Container containerOf(OutputKind kind) {
    return kind == OutputKind::Webm  ? Container::Webm
           : kind == OutputKind::Mkv ? Container::Mkv
                                     : Container::Mp4;
}

bool isVideo(OutputKind kind) {
    return kind == OutputKind::Mp4 || kind == OutputKind::Mkv || kind == OutputKind::Webm;
}

// The fraction is not reduced: 60/1 gives "60", but 30/2 stays "30/2".
std::string FrameRate::text() const {
    return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

bool parseFrameRate(const std::string& text, FrameRate& rate) {
    // Seven characters are enough for the upper limit of 1000000 and keep the sum well inside a
    // long. Zero is refused, so the denominator can be divided by later.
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
    // Without a slash, find returns npos and substr takes the whole text, so "60" is read here and
    // the denominator stays 1.
    if (!whole(t.substr(0, slash), r.num)) return false;
    if (slash != std::string_view::npos && !whole(t.substr(slash + 1), r.den)) return false;
    // Multiplying by the denominator compares the rate with the limit in whole numbers, with no
    // rounding. `rate` is assigned only after this last test.
    if (r.num > maxRate * r.den) return false;
    rate = r;
    return true;
}

// Returns 0 for an empty or reversed span, a NaN time or a rate that is not positive. A result of
// maxFrames + 1 means "too many" and is not an actual count, so callers compare it with maxFrames.
long frameCount(double from, double to, FrameRate rate) {
    if (!(to > from) || rate.num <= 0 || rate.den <= 0) return 0;
    // Checked in floating point first: a huge span must not reach the integer conversion.
    const double estimate = (to - from) * rate.value();
    // Written as a negated comparison so that a NaN estimate leaves here as well.
    if (!(estimate <= static_cast<double>(maxFrames))) return maxFrames + 1;
    // Frames at from + i*den/num that lie before `to`; a frame within rounding of `to` is `to`
    // itself and excluded (17.9 + 4/20 must not count as earlier than 18.1).
    constexpr double tolerance = 1e-9;
    // From 17.9 to 18.1 at 20 fps the estimate is about 4, and taking off the tolerance before
    // rounding up keeps a tiny excess from making it 5. The two loops then settle the count
    // against frameTime itself: frame n - 1 lies before `to`, and frame n does not.
    long n = static_cast<long>(std::ceil(estimate - tolerance));
    while (n > 0 && frameTime(from, rate, n - 1) >= to - tolerance) --n;
    while (frameTime(from, rate, n) < to - tolerance) ++n;
    return n > maxFrames ? maxFrames + 1 : n;
}

bool checkSpan(double from, double to, FrameRate rate, std::string& error) {
    char text[200];
    // A NaN passes this test, because each comparison with it is false, but the negated test below
    // refuses it.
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
    // Runs after the range and order tests, so what is left to refuse here is a span with too many
    // frames.
    const long n = frameCount(from, to, rate);
    if (n > maxFrames) {
        std::snprintf(text, sizeof text,
                      "%g s at %s fps is more than %ld frames; choose a shorter span or a lower "
                      "--fps",
                      to - from, rate.text().c_str(), maxFrames);
        error = text;
        return false;
    }
    return true;
}

// Takes the options by reference because it also fills in the default quality. Bench mode passes
// untouched, and a join is only checked for a video name.
bool checkOutput(CaptureOptions& o, std::string& error) {
    if (o.mode == Mode::Frame && !endsWith(o.output, ".png")) {
        error = "-o " + o.output + ": --at writes a PNG file; give a name ending in .png";
        return false;
    }
    if (o.mode == Mode::Join) {
        if (!isVideo(outputKind(o.output))) {
            error = "--join " + o.output + ": the joined video is OUT.mp4, OUT.mkv or OUT.webm";
            return false;
        }
        return true;
    }
    // From here on the output is a span of frames. The kind must be known before --part and
    // --lossless are tested against it.
    if (o.mode != Mode::Sequence) return true;
    const OutputKind kind = outputKind(o.output);
    if (kind == OutputKind::Unknown) {
        error = "-o " + o.output + ": expected " + acceptedOutputs;
        return false;
    }
    if (o.parts > 0 && !isVideo(kind)) {
        error = "-o " + o.output + ": --part writes a video (OUT.mp4, OUT.mkv or OUT.webm)";
        return false;
    }
    if (o.lossless && kind != OutputKind::Mkv) {
        error =
            "-o " + o.output + ": --lossless writes FFV1 in Matroska; give a name ending in .mkv";
        return false;
    }
    // PNG folders, the raw stream and lossless video have no use for a quality value, so `crf` is
    // left as it was read.
    if (!isVideo(kind) || o.lossless) return true;
    const Container c = containerOf(kind);
    // A negative value stands for no choice made; takeCrf cannot produce one, since parseInt
    // refuses signs. The default depends on the container, which is why it is set here and not
    // while reading. A value of 60 passes takeCrf, but is too high for H.264, whose range ends at
    // 51.
    if (o.crf < 0) o.crf = defaultCrf(c);
    if (o.crf > maxCrf(c)) {
        error = "--crf: expected a whole number 0.." + std::to_string(maxCrf(c)) + " for " +
                (c == Container::Webm ? "VP9" : "H.264") + ": " + std::to_string(o.crf);
        return false;
    }
    return true;
}

namespace {

constexpr const char* program = "quorvane-capture";

// The options while they are read, and which of the modes' options came.
struct Reading {
    CaptureOptions options;
    // Options may come in any order, so these only record what was seen, and chooseMode decides
    // once all are read. They also tell an explicit "--from 0" from the default.
    bool bench = false, haveAt = false, haveSpan = false, haveFps = false;
};

// Takes an option's value into the options being read. False with `problem` set to what is
// wrong with the value; the refusal is "--name: PROBLEM".
using Take = std::function<bool(Reading& reading, const std::string& value, std::string& problem)>;

// One option: how it is written and listed in --help, and what it sets.
struct CaptureOption {
    // The name in `spec` is the key by which take() finds the row.
    cli::OptionSpec spec;
    Take take;
};

// The result is false every time, which lets a setter end in "parse(...) || refused(...)".
bool refused(std::string& problem, std::string text) {
    problem = std::move(text);
    return false;
}

// Builds a setter for one of the time fields and marks `given` once the value is accepted. --from
// and --to share haveSpan, so either one alone asks for a span. The range is not tested here:
// checkSpan and checkCombination do that later. Capturing by value copies the member pointers, so
// the setter can live on in the table.
Take setsSeconds(double CaptureOptions::*field, bool Reading::*given) {
    return [=](Reading& r, const std::string& v, std::string& problem) {
        if (!cli::parseDecimal(v, r.options.*field)) {
            return refused(problem, "expected seconds as a decimal number such as 12.5: " + v);
        }
        r.*given = true;
        return true;
    };
}

Take setsPath(std::string CaptureOptions::*field) {
    return [=](Reading& r, const std::string& v, std::string& problem) {
        // An empty path must be refused here because later checks read an empty string as "option
        // not given".
        if (v.empty()) return refused(problem, "empty path");
        r.options.*field = v;
        return true;
    };
}

Take setsFlag(bool CaptureOptions::*field) {
    // The assignment yields true, which is also the setter's report of success.
    return [=](Reading& r, const std::string&, std::string&) { return r.options.*field = true; };
}

bool takeFps(Reading& r, const std::string& v, std::string& problem) {
    if (!parseFrameRate(v, r.options.rate)) {
        return refused(problem, "expected N or N/D (such as 60 or 30000/1001) up to " +
                                    std::to_string(maxRate) + " frames per second: " + v);
    }
    return r.haveFps = true;
}

bool takeCrf(Reading& r, const std::string& v, std::string& problem) {
    // The widest range of any encoder; checkOutput narrows it to the one -o picks.
    return parseInt(v, 0, 63, r.options.crf) ||
           refused(problem, "expected a whole number 0..51 (H.264) or 0..63 (VP9): " + v);
}

bool takePreset(Reading& r, const std::string& v, std::string& problem) {
    const auto& names = x264Presets();
    if (std::find(names.begin(), names.end(), v) == names.end()) {
        std::string list;
        for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
        return refused(problem, "expected one of " + list + ": " + v);
    }
    r.options.preset = v;
    return true;
}

// The separator is a small x, and a second one fails as a character that is not a digit. The width
// is stored before the height is read, so "800x1y" can leave the width changed; the callers stop
// at the first refusal.
bool takeSize(Reading& r, const std::string& v, std::string& problem) {
    const std::string_view s = v;
    const auto x = s.find('x');
    CaptureOptions& o = r.options;
    return (x != std::string_view::npos &&
            parseInt(s.substr(0, x), cli::minFrameSide, cli::maxFrameSide, o.width) &&
            parseInt(s.substr(x + 1), cli::minFrameSide, cli::maxFrameSide, o.height)) ||
           refused(problem, "expected WxH with each side in " + cli::frameSideText() + ": " + v);
}

bool takeSupersample(Reading& r, const std::string& v, std::string& problem) {
    return parseInt(v, 2, 4, r.options.supersample) || refused(problem, "expected 2, 3 or 4: " + v);
}

bool takePart(Reading& r, const std::string& v, std::string& problem) {
    return parsePart(v, r.options.part, r.options.parts) ||
           refused(problem,
                   "expected K/N with 1 <= K <= N <= " + std::to_string(maxParts) + ": " + v);
}

// The first --join names the output; the parts follow as operands.
bool takeJoin(Reading& r, const std::string& v, std::string& problem) {
    if (v.empty()) return refused(problem, "empty path");
    if (r.options.output.empty()) r.options.output = v;
    return true;
}

// Every option once. Those without help are a mode's own, shown in the usage's modes.
std::vector<CaptureOption> makeOptionTable() {
    // The limits shown in the help are built from the same constants and cli texts that the
    // refusals use, so changing a limit changes the help as well. Each spec below gives the long
    // name, the one-letter form or 0, whether a value follows, the label of the value and the
    // help.
    const std::string end = cli::pieceEndText(), sides = cli::frameSideText();
    return {
        {{"at", 0, true, "T"}, setsSeconds(&CaptureOptions::at, &Reading::haveAt)},
        {{"o", 'o', true, "OUT"}, setsPath(&CaptureOptions::output)},
        {{"bench"}, [](Reading& r, const std::string&, std::string&) { return r.bench = true; }},
        {{"csv", 0, true, "F.csv"}, setsPath(&CaptureOptions::csv)},
        {{"plot", 0, true, "F.png"}, setsPath(&CaptureOptions::plot)},
        {{"join", 0, true, "OUT"}, takeJoin},
        {{"size", 0, true, "WxH",
          "frame size, each side " + sides +
              " (default 640x480); the picture is\n"
              "framed like the player: the largest centred 2:1 band"},
         takeSize},
        {{"from", 0, true, "A", "first frame time in seconds, 0.." + end + " (default 0)"},
         setsSeconds(&CaptureOptions::from, &Reading::haveSpan)},
        {{"to", 0, true, "B",
          "end time in seconds, excluded, up to " + end + " (default " + end + ")"},
         setsSeconds(&CaptureOptions::to, &Reading::haveSpan)},
        {{"fps", 0, true, "N|N/D",
          "frames per second, up to " + std::to_string(maxRate) +
              ", such as 60 or 30000/1001 (default 60)"},
         takeFps},
        {{"preset", 0, true, "P",
          "x264's speed preset, ultrafast .. placebo (default veryfast); for\n"
          "WebM it picks libvpx's speed step"},
         takePreset},
        {{"crf", 0, true, "Q",
          "quality: H.264 0 (lossless) .. 51 (default 18), VP9 0 .. 63\n"
          "(default 31)"},
         takeCrf},
        {{"lossless", 0, false, "",
          "with -o OUT.mkv: the RGB frames kept exactly (FFV1, every frame a key\n"
          "frame) with the music in FLAC, for an archive or an editor"},
         setsFlag(&CaptureOptions::lossless)},
        {{"part", 0, true, "K/N",
          "with a video -o: only the K-th of N parts of the span (1 <= K <= N\n"
          "<= " +
              std::to_string(maxParts) + ")"},
         takePart},
        {{"supersample", 0, true, "N",
          "draw at N (2..4) times the size and average each N x N block in\n"
          "linear light: smooth edges at the size asked for (N x N the work)"},
         takeSupersample},
        {{"C", 'C', true, "DIR",
          "change to DIR first (the folder that holds data/); relative paths\n"
          "given to -o, --csv and --plot are then taken from DIR"},
         setsPath(&CaptureOptions::directory)},
        {{"overlay", 0, false, "",
          "draws the player's study overlay (the rows drawn, the strip chart,\n"
          "the frame times) into the frames, for explaining videos; its frame\n"
          "times differ from run to run"},
         setsFlag(&CaptureOptions::overlay)},
    };
}

const std::vector<CaptureOption>& optionTable() {
    // Built on the first call and kept for the rest of the run, so the reference returned stays
    // valid.
    static const std::vector<CaptureOption> table = makeOptionTable();
    return table;
}

std::vector<cli::OptionSpec> optionSpecs() {
    std::vector<cli::OptionSpec> specs;
    for (const CaptureOption& option : optionTable()) specs.push_back(option.spec);
    return specs;
}

// Applies one given option through its row of the table.
bool take(const cli::GivenOption& given, Reading& r, std::string& error) {
    // A linear search is enough for a short table. On failure the setter's text gets the option's
    // written name in front, as in "--supersample: expected 2, 3 or 4: 7".
    for (const CaptureOption& option : optionTable()) {
        if (given.name != option.spec.name) continue;
        std::string problem;
        if (option.take(r, given.value, problem)) return true;
        error = cli::writtenName(given.name) + ": " + problem;
        return false;
    }
    // Reached by a name without a row. The command line is built from the specs of this same
    // table.
    return true;
}

// Looks at the names alone, before a value is applied, because the answer decides how operands are
// treated: a join reads them as its parts, while the other modes refuse them.
bool joining(const cli::CommandLine& line) {
    return std::any_of(line.given().begin(), line.given().end(),
                       [](const cli::GivenOption& g) { return g.name == "join"; });
}

// --join OUT PART...: -C is all it takes beside the parts.
bool readJoin(const cli::CommandLine& line, Reading& r, std::string& error) {
    for (const cli::GivenOption& given : line.given()) {
        // The name is tested before the value is applied, so a stray --fps gets this message even
        // when its value is malformed too.
        if (given.name != "join" && given.name != "C") {
            error = "--join takes -C and the part files, not " + cli::writtenName(given.name);
            return false;
        }
        if (!take(given, r, error)) return false;
    }
    if (line.operands().empty()) {
        error = "--join " + r.options.output + ": name the parts";
        return false;
    }
    // Set by hand, because a join skips chooseMode and checkCombination. The parts keep the order
    // in which they were typed.
    r.options.mode = Mode::Join;
    r.options.joined = line.operands();
    return true;
}

bool readOptions(const cli::CommandLine& line, Reading& r, std::string& error) {
    if (!line.operands().empty()) {
        error = "unexpected argument \"" + line.operands().front() + "\" (see --help)";
        return false;
    }
    for (const cli::GivenOption& given : line.given()) {
        if (!take(given, r, error)) return false;
    }
    return true;
}

// The mode the options ask for: --bench, --at, else a span. False with `error` set when the
// options given do not belong to it.
bool chooseMode(Reading& r, std::string& error) {
    CaptureOptions& o = r.options;
    // Bench is tested first, so --bench together with --at is refused with a clear reason instead
    // of one of them winning silently.
    if (r.bench) {
        o.mode = Mode::Bench;
        if (r.haveAt) {
            error = "--bench takes --from/--to, not --at";
        } else if (!o.output.empty()) {
            error = "--bench writes no frames; use --csv or --plot for its results";
        } else if (o.overlay) {
            error = "--bench writes no frames to draw the overlay into";
        }
    } else if (r.haveAt) {
        o.mode = Mode::Frame;
        // --fps is allowed with --at, since the frame shown at a time depends on the rate of the
        // run leading up to it.
        if (r.haveSpan) error = "--at draws one frame; it does not take --from or --to";
    } else if (r.haveSpan || r.haveFps || !o.output.empty()) {
        // A span, a rate or an output name is each enough to mean a sequence. With --fps alone the
        // mode is therefore chosen here, and checkCombination then asks for the missing -o.
        o.mode = Mode::Sequence;
    } else {
        error = "nothing to do: give --at T, a span with -o, or --bench (see --help)";
    }
    // An empty `error` is the sign of success, so the string must be empty on entry.
    return error.empty();
}

// Tested only after all options are read, since --size may follow --supersample. 1920x1080 at 4
// draws at 7680x4320, and both sides must fit the limit. Sides of at most six digits times 4 stay
// well inside an int.
bool checkSupersample(const CaptureOptions& o, std::string& error) {
    if (o.width * o.supersample <= cli::maxFrameSide &&
        o.height * o.supersample <= cli::maxFrameSide) {
        return true;
    }
    error = "--supersample " + std::to_string(o.supersample) + " at " + std::to_string(o.width) +
            "x" + std::to_string(o.height) + " draws at " +
            std::to_string(o.width * o.supersample) + "x" +
            std::to_string(o.height * o.supersample) + "; each side drawn is at most " +
            std::to_string(cli::maxFrameSide);
    return false;
}

// Zero parts means --part was not given. Otherwise each part must get at least one frame, so a
// span of 3 frames cannot be cut into 5. The span has to have passed checkSpan first, which rules
// out the "too many" result of frameCount.
bool checkParts(const CaptureOptions& o, std::string& error) {
    if (o.parts == 0) return true;
    if (o.mode != Mode::Sequence) {
        error = "--part belongs to a video of a span";
        return false;
    }
    const long count = frameCount(o.from, o.to, o.rate);
    if (count >= o.parts) return true;
    error = "--part " + std::to_string(o.part) + "/" + std::to_string(o.parts) +
            ": the span has only " + std::to_string(count) + " frames";
    return false;
}

// What the options ask for together, in the mode chosen.
bool checkCombination(const CaptureOptions& o, std::string& error) {
    // The order matters: an output must be named and the times must be valid before the parts are
    // counted. Branches that call another check return false directly because that check has
    // already set `error`; the rest set it here and fall to the last line.
    if (o.mode != Mode::Bench && o.output.empty()) {
        error = "no output: give -o";
    } else if (o.mode == Mode::Frame && !(o.at >= 0.0 && o.at <= cli::pieceEndTime)) {
        error = "--at " + cli::numberText(o.at) + ": the piece runs from 0 to " +
                cli::pieceEndText() + " s";
    } else if (o.mode != Mode::Frame && !checkSpan(o.from, o.to, o.rate, error)) {
        return false;
    } else if (o.mode != Mode::Bench && (!o.csv.empty() || !o.plot.empty())) {
        error = "--csv and --plot belong to --bench";
    } else if (!checkSupersample(o, error) || !checkParts(o, error)) {
        return false;
    } else if (o.lossless && o.mode != Mode::Sequence) {
        error = "--lossless belongs to a video of a span (-o OUT.mkv)";
    }
    return error.empty();
}

}  // namespace

std::vector<std::string> captureOptionNames() { return cli::writtenNames(optionSpecs()); }

// The options section is generated from the table, but the modes are written out by hand. Table
// rows without help, such as --at, --csv and --join, are described only in this text, so a change
// to one of them has to be made here too.
std::string captureUsage() {
    const std::string end = cli::pieceEndText();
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
           "options (--opt value and --opt=value alike):\n" +
           // The option list's text has always begun at column 16.
           cli::optionList(optionSpecs(), 16) +
           "\n"
           "exit status: 0 done; 1 failed while running (the renderer, ffmpeg, the disk); 2\n"
           "refused before anything was drawn (options, times, names, missing data or programs)\n";
}

ParsedCaptureOptions parseCaptureOptions(int argc, char** argv) {
    cli::CommandLine line(program, captureUsage(), optionSpecs());
    ParsedCaptureOptions parsed;
    // A status from the parser means the run is already decided, so it is passed on and no option
    // is read.
    if (const auto status = line.parse(argc, argv)) {
        parsed.exitStatus = status;
        return parsed;
    }
    Reading r;
    std::string error;
    // The && chain stops at the first step that fails, and each step relies on the one before. The
    // conditional binds more loosely than &&, so the whole chain belongs to the branch without
    // --join.
    const bool read = joining(line) ? readJoin(line, r, error)
                                    : readOptions(line, r, error) && chooseMode(r, error) &&
                                          checkCombination(r.options, error);
    if (!read) parsed.exitStatus = line.refuse(error);
    // The options are copied even after a refusal and may then be half filled, so callers must
    // look at exitStatus first.
    parsed.options = r.options;
    return parsed;
}

}  // namespace quorvane::capture
