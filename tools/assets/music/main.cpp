// quorvane-music: synthesises the soundtrack and writes it as Ogg Vorbis.
//
//   quorvane-music -o FILE [--seconds N] [--threads N]
//
// The output is the same bytes on every run. --seconds renders only the start of the piece
// (mastered on its own), for quick listening.

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Master.h"
#include "OggWriter.h"
#include "Score.h"
#include "cli/CommandLine.h"

using namespace quorvane::music;

namespace {

constexpr double targetLufs = -14.0;
// Below the -1 dBTP limit, leaving room for what the lossy encoder adds to the peaks.
constexpr double ceilingDbtp = -2.0;
constexpr float quality = 0.6f;
constexpr std::uint32_t serial = 0x51756F72;  // fixed: the file must not change between builds

constexpr const char* usage =
    "usage: quorvane-music -o FILE [--seconds N] [--threads N]\n"
    "\n"
    "Synthesises the piece's soundtrack and writes it as Ogg Vorbis (the same bytes on every\n"
    "run).\n"
    "\n"
    "  -o FILE        the Ogg Vorbis file to write\n"
    "  --seconds N    render only the first N seconds (1..141), mastered on their own\n"
    "  --threads N    threads for the synthesis, 1..64 (default 2)\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

// strtod stops quietly at the first character it can't use, so the whole text must be consumed:
// "12x" leaves end at the x and is refused, and "" leaves end == text. errno is cleared first
// because strtod never resets it; "1e999" then shows up as a range error. "inf" and "nan" parse
// without an error, hence isfinite.
std::optional<double> parseNumber(const char* text) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    quorvane::cli::CommandLine line("quorvane-music", usage,
                                    {{"o", 'o', true}, {"seconds", 0, true}, {"threads", 0, true}});
    // A returned code ends the program here; without one the options below are read.
    if (const auto code = line.parse(argc, argv)) return *code;
    std::string output;
    ScoreOptions options;
    for (const auto& [name, value] : line.given()) {
        if (name == "o") {
            output = value;
        } else if (name == "seconds") {
            auto v = parseNumber(value.c_str());
            // The range test runs on the parsed double, so fractions such as 2.5 are accepted.
            if (!v || *v < 1.0 || *v > trackSeconds) {
                return line.refuse("--seconds takes a number from 1 to " +
                                   std::to_string(static_cast<int>(trackSeconds)) + ", not \"" +
                                   value + "\"");
            }
            options.seconds = *v;
        } else if (name == "threads") {
            auto v = parseNumber(value.c_str());
            // Comparing with floor lets "2" and "2e0" through and refuses "2.5", so the cast to
            // int below is exact.
            if (!v || *v < 1 || *v > 64 || *v != std::floor(*v)) {
                return line.refuse("--threads takes a whole number from 1 to 64, not \"" + value +
                                   "\"");
            }
            options.threads = static_cast<int>(*v);
        }
    }
    if (!line.operands().empty()) {
        return line.refuse("unexpected argument \"" + line.operands().front() + "\" (see --help)");
    }
    // Catches both a missing -o and an empty file name, before any time goes into the synthesis.
    if (output.empty()) return line.refuse("no output: give -o FILE (see --help)");

    const auto started = std::chrono::steady_clock::now();
    try {
        // Each call returns the seconds since the previous call and moves the mark, which lives in
        // the closure. Calls at 5 s and 7 s after the start return 5 and 2.
        auto lap = [last = started]() mutable {
            const auto now = std::chrono::steady_clock::now();
            const double s = std::chrono::duration<double>(now - last).count();
            last = now;
            return s;
        };
        // The order matters: the levels are measured and set on the finished mix, and the encoder
        // reads that same mix afterwards.
        Stereo mix = renderScore(options);
        const double renderTime = lap();
        const MasterResult levels = master(mix, targetLufs, ceilingDbtp);
        const double masterTime = lap();
        const std::vector<std::uint8_t> ogg = encodeOggVorbis(mix, quality, serial);
        const double encodeTime = lap();

        // Written beside the target and renamed, so a failed run never leaves half a file.
        const std::string partial = output + ".part";
        {
            std::ofstream file(partial, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(ogg.data()), static_cast<long>(ogg.size()));
            // Buffered bytes may reach the disk only on close, so closing comes before the test.
            // The stream keeps its failed state, so one test covers opening, writing and closing.
            file.close();
            if (!file) {
                // The message is built before the clean-up, which could change errno.
                const int status =
                    line.fail("cannot write " + output + ": " + std::strerror(errno));
                std::error_code ignored;
                std::filesystem::remove(partial, ignored);
                return status;
            }
        }
        std::error_code error;
        std::filesystem::rename(partial, output, error);
        if (error) {
            // The message is taken first because remove reuses `error` and would overwrite the
            // reason.
            const int status = line.fail("cannot write " + output + ": " + error.message());
            std::filesystem::remove(partial, error);
            return status;
        }
        // The total also covers writing the file, so it can exceed the sum of the three laps.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf(
            "quorvane-music: wrote %s (%.1f s of music, %.1f LUFS, %.1f dBTP before encoding, "
            "limiter at most %.1f dB, %zu bytes) in %.1f s (render %.1f, master %.1f, encode "
            "%.1f)\n",
            output.c_str(), options.seconds, levels.loudness, levels.truePeak, levels.maxReduction,
            ogg.size(), seconds, renderTime, masterTime, encodeTime);
    } catch (const std::exception& e) {
        // Exceptions from rendering, mastering or encoding become an ordinary failure status.
        return line.fail(e.what());
    }
    return quorvane::cli::exitDone;
}
