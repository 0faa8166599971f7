#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Bench.h"
#include "CaptureOptions.h"
#include "FramePipeline.h"
#include "OffscreenRenderer.h"
#include "Parts.h"
#include "PendingFile.h"
#include "Progress.h"
#include "StopSignal.h"
#include "Supersample.h"
#include "VideoEncoder.h"
#include "Y4mStream.h"
#include "YuvConverter.h"
#include "cli/ExitStatus.h"
#include "image/PngWriter.h"
#include "platform/DataFolder.h"
#include "platform/HeapReuse.h"
#include "platform/SoundFile.h"

using namespace quorvane;
using namespace quorvane::capture;

namespace {

constexpr const char* program = "quorvane-capture";

// The user's input cannot be used: nothing has been drawn or written.
int refuse(const std::string& message) { return cli::refuse(program, message); }
// The renderer, the encoder or the disk failed while running.
int fail(const std::string& message) { return cli::fail(program, message); }

// A writer's error names the temporary; the user knows the file by its own name.
std::string withName(std::string error, const std::string& temporary, const std::string& name) {
    if (error.rfind(temporary, 0) == 0) error.replace(0, temporary.size(), name);
    return error;
}

bool prepareFolder(const std::string& dir, std::string& error) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = dir + ": not a folder";
        return false;
    }
    if (access(dir.c_str(), W_OK) != 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string rowsText(const std::vector<std::int32_t>& rows) {
    if (rows.empty()) return "-";
    std::string text;
    for (std::int32_t r : rows) {
        if (!text.empty()) text += ' ';
        text += std::to_string(r);
    }
    return text;
}

// CPU time of the whole process, the rasteriser's threads included.
double processCpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool openRenderer(OffscreenRenderer& renderer, const CaptureOptions& o, std::string& error) {
    if (!renderer.open(o.width, o.height, error, o.supersample)) return false;
    renderer.buildEffects();
    if (o.overlay) renderer.showOverlay();
    return true;
}

int captureFrame(const CaptureOptions& o) {
    std::string error;
    PendingFile out;
    if (!out.open(o.output, error)) return refuse(error);
    // One frame cannot be cut short: a signal ends the program and removes the temporary.
    stop::install(true);
    OffscreenRenderer renderer;
    if (!openRenderer(renderer, o, error)) return fail(error);
    renderer.seek(o.at, o.rate.value());
    renderer.drawFrame(o.at);
    std::vector<std::uint8_t> rgb;
    if (o.supersample > 1) {
        std::vector<std::uint8_t> big, small;
        renderer.readBgra(big);
        downsampleLinear({big.data(), renderer.width(), renderer.height()}, o.supersample, small);
        bgraToRgbTopDown({small.data(), o.width, o.height}, rgb);
    } else {
        renderer.readPixels(rgb);
    }
    if (!writePng(out.path(), rgb.data(), o.width, o.height, 3, &error)) {
        return fail(withName(error, out.path(), o.output));
    }
    if (!out.commit(error)) return fail(error);
    return cli::exitDone;
}

std::uint64_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Seconds with one decimal, as the stop line shows them.
std::string tenths(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

int captureSequence(const CaptureOptions& o) {
    std::string error;
    const OutputKind kind = outputKind(o.output);
    const bool video = isVideo(kind);
    // A part is a run of the span's own frames, at their own times.
    PartInfo span = partOf(frameCount(o.from, o.to, o.rate), o.parts > 0 ? o.part : 1,
                           o.parts > 0 ? o.parts : 1);
    const long count = span.end - span.first;
    const double start = frameTime(o.from, o.rate, span.first);
    const double duration = static_cast<double>(count * o.rate.den) / o.rate.num;
    // H.264 and VP9 in 4:2:0 need even sides: an odd last row or column is left out.
    const bool subsampled = video && !o.lossless;
    const int width = subsampled ? o.width & ~1 : o.width;
    const int height = subsampled ? o.height & ~1 : o.height;
    VideoEncoder encoder;
    PendingFile videoFile;
    std::optional<Y4mStream> stream;
    std::string folder = o.output;
    std::uint64_t folderBytes = 0;
    platform::PcmAudio audio;
    if (video) {
        VideoEncoder::Settings s;
        s.ffmpeg = findProgram("ffmpeg");
        if (s.ffmpeg.empty()) {
            return refuse("the ffmpeg program is not installed (needed for video)");
        }
        if (!videoFile.open(o.output, error)) return refuse(error);
        s.output = videoFile.path();
        s.container = containerOf(kind);
        // Parts are silent: the join adds the music of the whole span.
        if (o.parts == 0) s.music = musicPath;
        s.width = width;
        s.height = height;
        s.rateNum = static_cast<int>(o.rate.num);
        s.rateDen = static_cast<int>(o.rate.den);
        s.crf = o.crf;
        s.preset = o.preset;
        s.lossless = o.lossless;
        s.from = o.from;
        s.duration = duration;
        if (o.parts > 0) {
            span.from = o.from;
            span.rate = o.rate;
            span.width = width;
            span.height = height;
            span.codec = codecFor(kind, o.lossless);
            s.tag = partTag(span);
        }
        if (!encoder.start(s, error)) return fail(error);
        stop::killOnAbort(encoder.processId());
    } else if (kind == OutputKind::Stream) {
        if (isatty(STDOUT_FILENO)) {
            return refuse("-o -: standard output is a terminal; pipe it into a program");
        }
        stream.emplace(STDOUT_FILENO, width, height, static_cast<int>(o.rate.num),
                       static_cast<int>(o.rate.den));
    } else {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (!prepareFolder(folder, error)) return refuse(error);
        // The sound of the span beside the frames, for an editor; written once the frames
        // are, for as long as they last.
        if (!platform::decodeOggSpan(musicPath, o.from, duration, audio, error)) {
            return refuse(error);
        }
    }
    stop::install(false);
    OffscreenRenderer renderer;
    if (!openRenderer(renderer, o, error)) return fail(error);
    renderer.seek(start, o.rate.value());

    // Converting, encoding and saving run on the writer thread while the next frame is drawn.
    std::vector<std::uint8_t> converted, small;
    PendingFile frameFile;
    auto consume = [&](const std::vector<std::uint8_t>& frame, long i, std::string& err) {
        BgraFrame bgra{frame.data(), o.width, o.height};
        if (o.supersample > 1) {
            downsampleLinear({frame.data(), renderer.width(), renderer.height()}, o.supersample,
                             small);
            bgra.pixels = small.data();
        }
        if (o.lossless) {
            bgraToRgbTopDown(bgra, converted);
            return encoder.writeFrame(converted, err);
        }
        if (video || stream) {
            bgraToYuv420Bt709(bgra, width, height, converted);
            return video ? encoder.writeFrame(converted, err) : stream->writeFrame(converted, err);
        }
        bgraToRgbTopDown(bgra, converted);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06ld.png", i);
        const std::string path = folder + name;
        if (!frameFile.open(path, err)) return false;
        if (!writePng(frameFile.path(), converted.data(), width, height, 3, &err)) {
            err = withName(err, frameFile.path(), path);
            return false;
        }
        if (!frameFile.commit(err)) return false;
        folderBytes += fileSize(path);
        return true;
    };
    FramePipeline pipeline(3, consume);
    Progress progress(count);
    long drawn = 0;
    for (; drawn < count && !stop::requested(); ++drawn) {
        renderer.drawFrame(frameTime(o.from, o.rate, span.first + drawn));
        renderer.readBgra(pipeline.acquire());
        if (!pipeline.submit(drawn)) break;
        progress.update(drawn + 1);
    }
    if (!pipeline.finish(error)) return fail(error);
    const int stoppedBy = stop::requested();
    if (stoppedBy && drawn == 0) {
        progress.end();
        return cli::stopped(program, stoppedBy,
                            "stopped at " + tenths(start) + " s, before the first frame; " +
                                (video ? o.shownOutput + " left as it was" : "nothing written"));
    }
    const double drawnSeconds = static_cast<double>(drawn * o.rate.den) / o.rate.num;
    if (video) {
        if (!encoder.finish(error)) return fail(error);
        if (!videoFile.commit(error)) return fail(error);
    } else if (!stream) {
        const std::string wav = folder + "/audio.wav";
        // As many samples as the frames drawn last.
        const auto frames = static_cast<std::size_t>(std::llround(drawnSeconds * audio.rate));
        if (frames < audio.frames()) {
            audio.samples.resize(frames * static_cast<std::size_t>(audio.channels));
        }
        PendingFile wavFile;
        if (!wavFile.open(wav, error)) return fail(error);
        if (!platform::writeWav(wavFile.path(), audio, error)) {
            return fail(withName(error, wavFile.path(), wav));
        }
        if (!wavFile.commit(error)) return fail(error);
        folderBytes += fileSize(wav);
    }
    const std::string shown = stream ? "standard output" : o.shownOutput;
    if (stoppedBy) {
        progress.end();
        const std::string end = tenths(frameTime(o.from, o.rate, span.first + drawn));
        return cli::stopped(
            program, stoppedBy,
            "stopped at " + end + " s: " + shown + " holds " + tenths(start) + "-" + end + " s");
    }
    const std::uint64_t bytes = video    ? fileSize(o.output)
                                : stream ? stream->written()
                                         : folderBytes;
    progress.finish(bytes, kind == OutputKind::Stream ? "standard output" : o.output);
    return cli::exitDone;
}

int bench(const CaptureOptions& o) {
    std::string error;
    std::string gnuplot;
    PendingFile csv, plot;
    if (!o.plot.empty()) {
        gnuplot = findProgram("gnuplot");
        if (gnuplot.empty()) {
            return refuse("the gnuplot program is not installed (needed for --plot)");
        }
        if (!plot.open(o.plot, error)) return refuse(error);
    }
    if (!o.csv.empty() && !csv.open(o.csv, error)) return refuse(error);
    stop::install(false);
    OffscreenRenderer renderer;
    if (!openRenderer(renderer, o, error)) return fail(error);
    renderer.seek(frameTime(o.from, o.rate, 0), o.rate.value());
    const long count = frameCount(o.from, o.to, o.rate);
    std::vector<FrameSample> samples;
    samples.reserve(static_cast<std::size_t>(count));
    Progress progress(count);
    for (long i = 0; i < count && !stop::requested(); ++i) {
        const double t = frameTime(o.from, o.rate, i);
        const double cpuBegin = processCpuMilliseconds();
        const auto begin = std::chrono::steady_clock::now();
        renderer.drawFrame(t);
        const auto end = std::chrono::steady_clock::now();
        const double cpuEnd = processCpuMilliseconds();
        samples.push_back({t, std::chrono::duration<double, std::milli>(end - begin).count(),
                           cpuEnd - cpuBegin, rowsText(renderer.activeRows())});
        progress.update(i + 1);
    }
    progress.end();
    const int stoppedBy = stop::requested();
    if (stoppedBy && samples.empty()) {
        return cli::stopped(program, stoppedBy,
                            "stopped at " + tenths(o.from) + " s, before the first frame");
    }
    const BenchSetting setting{o.width, o.height, o.rate.text()};
    const auto scenes = summarise(samples);
    std::fputs(benchReport(scenes, overall(samples), setting).c_str(), stdout);
    std::fflush(stdout);
    if (!o.csv.empty()) {
        if (!writeBenchCsv(csv.path(), samples, error)) {
            return fail(withName(error, csv.path(), o.csv));
        }
        if (!csv.commit(error)) return fail(error);
    }
    if (!o.plot.empty()) {
        if (!writeBenchPlot(plot.path(), gnuplot, samples, scenes, setting, error)) {
            return fail(withName(error, plot.path(), o.plot));
        }
        if (!plot.commit(error)) return fail(error);
    }
    if (stoppedBy) {
        const std::string end =
            tenths(frameTime(o.from, o.rate, static_cast<long>(samples.size())));
        return cli::stopped(
            program, stoppedBy,
            "stopped at " + end + " s: measured " + tenths(o.from) + "-" + end + " s");
    }
    return cli::exitDone;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    platform::keepFreedHeapForReuse();
    const ParsedCaptureOptions parsed = parseCaptureOptions(argc, argv);
    if (parsed.exitStatus) return *parsed.exitStatus;
    CaptureOptions o = parsed.options;
    if (!o.directory.empty() && chdir(o.directory.c_str()) != 0) {
        return refuse("-C " + o.directory + ": " + std::strerror(errno));
    }
    // Outputs are named from here (the -C folder or the caller's); the data may lie elsewhere.
    std::string error;
    if (!checkOutput(o, error)) return refuse(error);
    o.shownOutput = o.output;
    for (std::string* path : {&o.output, &o.csv, &o.plot}) {
        if (!path->empty() && *path != "-") *path = std::filesystem::absolute(*path).string();
    }
    std::vector<std::string> joined;
    for (const std::string& path : o.joined) joined.push_back(std::filesystem::absolute(path));
    // A capture without its pictures or music would be black or silent: refused, unlike the
    // player, which reports a missing file and goes on.
    if (!platform::enterDataFolder(error)) return refuse(error);
    const auto missing = platform::missingDataFiles(".");
    if (!missing.empty()) {
        std::string list;
        for (const auto& name : missing) list += (list.empty() ? "" : ", ") + name;
        return refuse("missing data files in " + std::filesystem::absolute("data").string() + ": " +
                      list);
    }
    switch (o.mode) {
        case Mode::Frame:
            return captureFrame(o);
        case Mode::Sequence:
            return captureSequence(o);
        case Mode::Bench:
            return bench(o);
        case Mode::Join:
            return joinParts(o.output, o.shownOutput, joined, o.joined, musicPath);
    }
    return cli::exitDone;
}
