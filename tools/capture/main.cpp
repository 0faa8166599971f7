#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
#include "Progress.h"
#include "VideoEncoder.h"
#include "Y4mStream.h"
#include "YuvConverter.h"
#include "image/PngWriter.h"
#include "platform/DataFolder.h"
#include "platform/HeapReuse.h"
#include "platform/SoundFile.h"
#include "quorvane/Version.h"

using namespace quorvane;
using namespace quorvane::capture;

namespace {

constexpr const char* musicPath = "data/quorvane.ogg";

int fail(const std::string& message) {
    std::fprintf(stderr, "quorvane-capture: %s\n", message.c_str());
    return 2;
}

// Catches an unwritable output before any rendering starts.
bool canWrite(const std::string& path, std::string& error) {
    const bool existed = access(path.c_str(), F_OK) == 0;
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    if (!existed) std::remove(path.c_str());
    return true;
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
    if (!renderer.open(o.width, o.height, error)) return false;
    renderer.buildEffects();
    if (o.overlay) renderer.showOverlay();
    return true;
}

int captureFrame(const CaptureOptions& o) {
    std::string error;
    if (!canWrite(o.output, error)) return fail(error);
    OffscreenRenderer renderer;
    if (!openRenderer(renderer, o, error)) return fail(error);
    renderer.seek(o.at, o.rate.value());
    renderer.drawFrame(o.at);
    std::vector<std::uint8_t> rgb;
    renderer.readPixels(rgb);
    if (!writePng(o.output, rgb.data(), o.width, o.height, 3, &error)) return fail(error);
    return 0;
}

// A failure after rendering has begun: the capture could not be made.
int failRun(const std::string& message) {
    std::fprintf(stderr, "quorvane-capture: %s\n", message.c_str());
    return 1;
}

std::uint64_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

int captureSequence(const CaptureOptions& o) {
    std::string error;
    const OutputKind kind = outputKind(o.output);
    const bool video = isVideo(kind);
    const long count = frameCount(o.from, o.to, o.rate);
    const double duration = static_cast<double>(count * o.rate.den) / o.rate.num;
    // H.264 and VP9 in 4:2:0 need even sides: an odd last row or column is left out.
    const int width = video ? o.width & ~1 : o.width;
    const int height = video ? o.height & ~1 : o.height;
    VideoEncoder encoder;
    std::optional<Y4mStream> stream;
    std::string folder = o.output;
    std::uint64_t folderBytes = 0;
    if (video) {
        VideoEncoder::Settings s;
        s.ffmpeg = findProgram("ffmpeg");
        if (s.ffmpeg.empty()) return fail("the ffmpeg program is not installed (needed for video)");
        if (!canWrite(o.output, error)) return fail(error);
        s.output = o.output;
        s.container = containerOf(kind);
        s.music = musicPath;
        s.width = width;
        s.height = height;
        s.rateNum = static_cast<int>(o.rate.num);
        s.rateDen = static_cast<int>(o.rate.den);
        s.crf = o.crf;
        s.preset = o.preset;
        s.from = o.from;
        s.duration = duration;
        if (!encoder.start(s, error)) return fail(error);
    } else if (kind == OutputKind::Stream) {
        if (isatty(STDOUT_FILENO)) {
            return fail("-o -: standard output is a terminal; pipe it into a program");
        }
        stream.emplace(STDOUT_FILENO, width, height, static_cast<int>(o.rate.num),
                       static_cast<int>(o.rate.den));
    } else {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (!prepareFolder(folder, error)) return fail(error);
        // The sound of the same span beside the frames, for an editor.
        platform::PcmAudio audio;
        const std::string wav = folder + "/audio.wav";
        if (!platform::decodeOggSpan(musicPath, o.from, duration, audio, error) ||
            !platform::writeWav(wav, audio, error)) {
            return fail(error);
        }
        folderBytes += fileSize(wav);
    }
    OffscreenRenderer renderer;
    if (!openRenderer(renderer, o, error)) return failRun(error);
    renderer.seek(frameTime(o.from, o.rate, 0), o.rate.value());

    // Converting, encoding and saving run on the writer thread while the next frame is drawn.
    std::vector<std::uint8_t> converted;
    auto consume = [&](const std::vector<std::uint8_t>& frame, long i, std::string& err) {
        const BgraFrame bgra{frame.data(), o.width, o.height};
        if (video || stream) {
            bgraToYuv420Bt709(bgra, width, height, converted);
            return video ? encoder.writeFrame(converted, err) : stream->writeFrame(converted, err);
        }
        bgraToRgbTopDown(bgra, converted);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06ld.png", i);
        if (!writePng(folder + name, converted.data(), width, height, 3, &err)) return false;
        folderBytes += fileSize(folder + name);
        return true;
    };
    FramePipeline pipeline(3, consume);
    Progress progress(count);
    for (long i = 0; i < count; ++i) {
        renderer.drawFrame(frameTime(o.from, o.rate, i));
        renderer.readBgra(pipeline.acquire());
        if (!pipeline.submit(i)) break;
        progress.update(i + 1);
    }
    if (!pipeline.finish(error)) return failRun(error);
    if (video && !encoder.finish(error)) return failRun(error);
    const std::uint64_t bytes = video    ? fileSize(o.output)
                                : stream ? stream->written()
                                         : folderBytes;
    progress.finish(bytes, kind == OutputKind::Stream ? "standard output" : o.output);
    return 0;
}

int bench(const CaptureOptions& o) {
    std::string error;
    std::string gnuplot;
    if (!o.plot.empty()) {
        gnuplot = findProgram("gnuplot");
        if (gnuplot.empty())
            return fail("the gnuplot program is not installed (needed for --plot)");
        if (!canWrite(o.plot, error)) return fail(error);
    }
    if (!o.csv.empty() && !canWrite(o.csv, error)) return fail(error);
    OffscreenRenderer renderer;
    if (!openRenderer(renderer, o, error)) return fail(error);
    renderer.seek(frameTime(o.from, o.rate, 0), o.rate.value());
    const long count = frameCount(o.from, o.to, o.rate);
    std::vector<FrameSample> samples;
    samples.reserve(static_cast<std::size_t>(count));
    Progress progress(count);
    for (long i = 0; i < count; ++i) {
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
    const BenchSetting setting{o.width, o.height, o.rate.text()};
    const auto scenes = summarise(samples);
    std::fputs(benchReport(scenes, overall(samples), setting).c_str(), stdout);
    std::fflush(stdout);
    if (!o.csv.empty() && !writeBenchCsv(o.csv, samples, error)) return failRun(error);
    if (!o.plot.empty() && !writeBenchPlot(o.plot, gnuplot, samples, scenes, setting, error))
        return failRun(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    platform::keepFreedHeapForReuse();
    std::string error;
    const auto options = parseCaptureOptions(argc, argv, error);
    if (!options) return fail(error);
    if (options->mode == Mode::Help) {
        std::fputs(captureUsage().c_str(), stdout);
        return 0;
    }
    if (options->mode == Mode::Version) {
        std::printf("quorvane-capture %s\n", quorvane::version);
        return 0;
    }
    CaptureOptions o = *options;
    if (!o.directory.empty() && chdir(o.directory.c_str()) != 0) {
        return fail("-C " + o.directory + ": " + std::strerror(errno));
    }
    // Outputs are named from here (the -C folder or the caller's); the data may lie elsewhere.
    if (!checkOutput(o, error)) return fail(error);
    for (std::string* path : {&o.output, &o.csv, &o.plot}) {
        if (!path->empty() && *path != "-") *path = std::filesystem::absolute(*path).string();
    }
    // A capture without its pictures or music would be black or silent: refused, unlike the
    // player, which reports a missing file and goes on.
    if (!platform::enterDataFolder(error)) return fail(error);
    const auto missing = platform::missingDataFiles(".");
    if (!missing.empty()) {
        std::string list;
        for (const auto& name : missing) list += (list.empty() ? "" : ", ") + name;
        return fail("missing data files in " + std::filesystem::absolute("data").string() + ": " +
                    list);
    }
    switch (o.mode) {
        case Mode::Frame:
            return captureFrame(o);
        case Mode::Sequence:
            return captureSequence(o);
        case Mode::Bench:
            return bench(o);
        case Mode::Help:
        case Mode::Version:
            break;
    }
    return 0;
}
