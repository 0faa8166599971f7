#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Bench.h"
#include "CaptureOptions.h"
#include "OffscreenRenderer.h"
#include "Progress.h"
#include "VideoEncoder.h"
#include "image/PngWriter.h"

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

bool openRenderer(OffscreenRenderer& renderer, const CaptureOptions& o, std::string& error) {
    if (!renderer.open(o.width, o.height, error)) return false;
    renderer.buildEffects();
    return true;
}

int captureFrame(const CaptureOptions& o) {
    std::string error;
    if (!canWrite(o.output, error)) return fail(error);
    OffscreenRenderer renderer;
    if (!openRenderer(renderer, o, error)) return fail(error);
    renderer.drawFrame(o.at);
    std::vector<std::uint8_t> rgb;
    renderer.readPixels(rgb);
    if (!writePng(o.output, rgb.data(), o.width, o.height, 3, &error)) return fail(error);
    return 0;
}

int captureSequence(const CaptureOptions& o) {
    std::string error;
    const bool video = outputKind(o.output) == OutputKind::Video;
    const long count = frameCount(o.from, o.to, o.fps);
    VideoEncoder encoder;
    std::string folder = o.output;
    if (video) {
        VideoEncoder::Settings s;
        s.ffmpeg = findProgram("ffmpeg");
        if (s.ffmpeg.empty()) return fail("the ffmpeg program is not installed (needed for video)");
        if (!canWrite(o.output, error)) return fail(error);
        if (access(musicPath, R_OK) == 0) {
            s.music = musicPath;
        } else {
            std::fprintf(stderr, "quorvane-capture: no %s: the video has no sound\n", musicPath);
        }
        s.output = o.output;
        s.width = o.width;
        s.height = o.height;
        s.fps = o.fps;
        s.crf = o.crf;
        s.from = o.from;
        s.duration = static_cast<double>(count) / o.fps;
        if (!encoder.start(s, error)) return fail(error);
    } else {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (!prepareFolder(folder, error)) return fail(error);
    }
    OffscreenRenderer renderer;
    if (!openRenderer(renderer, o, error)) return fail(error);
    std::vector<std::uint8_t> rgb;
    Progress progress(count);
    for (long i = 0; i < count; ++i) {
        renderer.drawFrame(frameTime(o.from, o.fps, i));
        renderer.readPixels(rgb);
        if (video) {
            if (!encoder.writeFrame(rgb, error)) return fail(error);
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06ld.png", i);
            if (!writePng(folder + name, rgb.data(), o.width, o.height, 3, &error))
                return fail(error);
        }
        progress.update(i + 1);
    }
    progress.finish();
    if (video && !encoder.finish(error)) return fail(error);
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
    const long count = frameCount(o.from, o.to, o.fps);
    std::vector<FrameSample> samples;
    samples.reserve(static_cast<std::size_t>(count));
    Progress progress(count);
    for (long i = 0; i < count; ++i) {
        const double t = frameTime(o.from, o.fps, i);
        const auto begin = std::chrono::steady_clock::now();
        renderer.drawFrame(t);
        const auto end = std::chrono::steady_clock::now();
        samples.push_back({t, std::chrono::duration<double, std::milli>(end - begin).count(),
                           rowsText(renderer.activeRows())});
        progress.update(i + 1);
    }
    progress.finish();
    const auto scenes = summarise(samples);
    std::fputs(benchReport(scenes, overall(samples), o.width, o.height, o.fps).c_str(), stdout);
    std::fflush(stdout);
    if (!o.csv.empty() && !writeBenchCsv(o.csv, samples, error)) return fail(error);
    if (!o.plot.empty() && !writeBenchPlot(o.plot, gnuplot, samples, scenes, error))
        return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    std::string error;
    const auto options = parseCaptureOptions(argc, argv, error);
    if (!options) return fail(error);
    if (options->mode == Mode::Help) {
        std::fputs(captureUsage().c_str(), stdout);
        return 0;
    }
    if (!options->directory.empty() && chdir(options->directory.c_str()) != 0) {
        return fail("-C " + options->directory + ": " + std::strerror(errno));
    }
    switch (options->mode) {
        case Mode::Frame:
            return captureFrame(*options);
        case Mode::Sequence:
            return captureSequence(*options);
        case Mode::Bench:
            return bench(*options);
        case Mode::Help:
            break;
    }
    return 0;
}
