#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VideoEncoder.h"
#include "cli/Limits.h"
#include "timeline/TimeGrid.h"

namespace quorvane::capture {

enum class Mode { Frame, Sequence, Bench, Join };

// Frames per second as a fraction: 60/1, or 30000/1001 for NTSC's 29.97.
struct FrameRate {
    long num = 60, den = 1;
    double value() const { return static_cast<double>(num) / static_cast<double>(den); }
    // "60" or "30000/1001"
    std::string text() const;
};

struct CaptureOptions {
    Mode mode = Mode::Frame;
    double at = 0.0;                  // --at T
    double from = 0.0;                // --from A (included)
    double to = cli::pieceEndTime;    // --to B (excluded)
    FrameRate rate;                   // --fps N or N/D
    int crf = -1;                     // --crf Q; -1: the encoder's default
    std::string preset = "veryfast";  // --preset, x264's names
    std::string output;               // -o: FILE.png, VIDEO.mp4/.mkv/.webm, - or DIR/
    std::string shownOutput;          // -o as given, for messages
    int width = 640;                  // --size WxH
    int height = 480;
    std::string directory;  // -C DIR
    std::string csv;        // --csv F
    std::string plot;       // --plot F.png
    bool lossless = false;  // --lossless: FFV1 in OUT.mkv
    int supersample = 1;    // --supersample N: drawn at N times the size, averaged down
    bool overlay = false;   // --overlay: the player's study overlay drawn into the frames
    int part = 0;           // --part K/N: K from 1, 0 for the whole span
    int parts = 0;
    std::vector<std::string> joined;  // --join OUT PART...: the parts (OUT is `output`)
};

// More frames than any capture needs: a span beyond this is a mistake, refused before it
// fills a disk or the memory.
inline constexpr long maxFrames = 10'000'000;
inline constexpr long maxRate = 1000;

// What -o names in sequence mode: a video by its extension (any case), "-" for YUV4MPEG2 on
// standard output, a folder (a name ending in '/', or an existing folder) for PNG frames.
enum class OutputKind { Mp4, Mkv, Webm, Stream, PngFolder, Unknown };
OutputKind outputKind(const std::string& output);
bool isVideo(OutputKind kind);
Container containerOf(OutputKind kind);
// The line that names every accepted -o.
extern const char* const acceptedOutputs;

// Reads argv. Either the options, or the exit status when the program ends at once: exitDone
// after --help or --version (printed on stdout), exitRefused after a bad option or a bad
// combination (one line on stderr).
struct ParsedCaptureOptions {
    CaptureOptions options;
    std::optional<int> exitStatus;
};
ParsedCaptureOptions parseCaptureOptions(int argc, char** argv);
std::string captureUsage();
// Every option the command line takes, as written ("--size", "-o"), --help and --version
// last; --help shows each of them.
std::vector<std::string> captureOptionNames();

// Checks -o in the folder it is taken from (after -C): a .png name for --at; for a sequence a
// known kind, and a --crf its encoder takes (filling in the encoder's default --crf). False
// with `error` set to one line.
bool checkOutput(CaptureOptions& options, std::string& error);

// The largest N of --part K/N.
inline constexpr int maxParts = 1000;
// Parses --part's "K/N": whole numbers with 1 <= K <= N <= maxParts.
bool parsePart(const std::string& text, int& index, int& parts);

// Parses "N" or "N/D" (whole numbers, D at most 1000000) with N/D in (0, 1000].
bool parseFrameRate(const std::string& text, FrameRate& rate);

// Number of frames from `from` (included) to `to` (excluded) at the rate, and the time of
// frame i; times are computed from the index so they do not drift, and when `from` is a frame
// of a run from 0 at that rate they are that run's very frames (the ones a seek replays).
// frameCount gives maxFrames + 1 for any span longer than maxFrames.
long frameCount(double from, double to, FrameRate rate);
inline double frameTime(double from, FrameRate rate, long i) {
    return sequenceFrameTime(from, rate.value(), i);
}

// Checks a span before anything is drawn: both ends in 0..cli::pieceEndTime, `from` before `to`, at
// most maxFrames frames. False with `error` set to one line.
bool checkSpan(double from, double to, FrameRate rate, std::string& error);

}  // namespace quorvane::capture
