#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Bench.h"
#include "CaptureOptions.h"
#include "DataCheck.h"
#include "FramePipeline.h"
#include "FrameSink.h"
#include "OffscreenRenderer.h"
#include "Parts.h"
#include "PendingFile.h"
#include "Progress.h"
#include "StopSignal.h"
#include "Supersample.h"
#include "VideoEncoder.h"
#include "YuvConverter.h"
#include "cli/ExitStatus.h"
#include "image/PngWriter.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/HeapReuse.h"

using namespace quorvane;
using namespace quorvane::capture;

namespace {

constexpr const char* program = "quorvane-capture";

// The user's input cannot be used: nothing has been drawn or written.
int refuse(const std::string& message) { return cli::refuse(program, message); }
// The renderer, the encoder or the disk failed while running.
int fail(const std::string& message) { return cli::fail(program, message); }

// Joins the row numbers with spaces, so {3, 7} becomes "3 7"; an empty list becomes "-" so that
// the field is never blank.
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
    if (!renderer.open(o.width, o.height, error, o.supersample)) return false;
    renderer.buildEffects();
    if (o.overlay) renderer.showOverlay();
    return true;
}

// A frame as read back, at the size asked for: averaged down into `small` when it was drawn
// supersampled.
BgraFrame atAskedSize(const std::vector<std::uint8_t>& drawn, const OffscreenRenderer& renderer,
                      const CaptureOptions& o, std::vector<std::uint8_t>& small) {
    if (o.supersample == 1) return {drawn.data(), o.width, o.height};
    downsampleLinear({drawn.data(), renderer.width(), renderer.height()}, o.supersample, small);
    return {small.data(), o.width, o.height};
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
        bgraToRgbTopDown(atAskedSize(big, renderer, o, small), rgb);
    } else {
        renderer.readPixels(rgb);
    }
    if (!writePng(out.path(), rgb.data(), o.width, o.height, 3, &error)) {
        return fail(out.errorForTarget(error));
    }
    if (!out.commit(error)) return fail(error);
    return cli::exitDone;
}

// Seconds with one decimal, as the stop line shows them.
std::string tenths(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// The sink's first step, before anything is drawn; 0 when it is ready, else the exit status.
int openSink(FrameSink& sink) {
    std::string error;
    switch (sink.open(error)) {
        case FrameSink::Opened::Ready:
            return 0;
        case FrameSink::Opened::Refused:
            return refuse(error);
        case FrameSink::Opened::Failed:
            break;
    }
    return fail(error);
}

// Draws the span's frames into the sink until the last one or a stop; `drawn` counts them.
// False with `error` set when the sink failed.
bool drawSpan(OffscreenRenderer& renderer, FrameSink& sink, const CaptureOptions& o,
              const PartInfo& span, Progress& progress, long& drawn, std::string& error) {
    // Averaging down and the sink's work run on the writer thread while the next frame is
    // drawn.
    std::vector<std::uint8_t> small;
    FramePipeline pipeline(
        3, [&](const std::vector<std::uint8_t>& frame, long index, std::string& err) {
            return sink.write(atAskedSize(frame, renderer, o, small), index, err);
        });
    const long count = span.end - span.first;
    for (drawn = 0; drawn < count && !stop::requested(); ++drawn) {
        renderer.drawFrame(frameTime(o.from, o.rate, span.first + drawn));
        renderer.readBgra(pipeline.acquire());
        if (!pipeline.submit(drawn)) break;
        progress.update(drawn + 1);
    }
    return pipeline.finish(error);
}

// Finishes the sink with the frames drawn and says how the capture ended: the summary line,
// or what a stop left. The exit status.
int finishSpan(FrameSink& sink, const CaptureOptions& o, const PartInfo& span, long drawn,
               Progress& progress) {
    const int stoppedBy = stop::requested();
    const std::string start = tenths(frameTime(o.from, o.rate, span.first));
    if (stoppedBy && drawn == 0) {
        progress.end();
        return cli::stopped(
            program, stoppedBy,
            "stopped at " + start + " s, before the first frame; " + sink.untouched());
    }
    std::string error;
    if (!sink.finish(drawn, error)) return fail(error);
    if (stoppedBy) {
        progress.end();
        const std::string end = tenths(frameTime(o.from, o.rate, span.first + drawn));
        return cli::stopped(
            program, stoppedBy,
            "stopped at " + end + " s: " + sink.shownName() + " holds " + start + "-" + end + " s");
    }
    progress.finish(sink.bytesWritten(), sink.name());
    return cli::exitDone;
}

int captureSequence(const CaptureOptions& o) {
    // A part is a run of the span's own frames, at their own times.
    const PartInfo span = partOf(frameCount(o.from, o.to, o.rate), o.parts > 0 ? o.part : 1,
                                 o.parts > 0 ? o.parts : 1);
    const auto sink = sinkFor(o, span, musicPath);
    if (const int status = openSink(*sink)) return status;
    stop::install(false);
    OffscreenRenderer renderer;
    std::string error;
    if (!openRenderer(renderer, o, error)) return fail(error);
    renderer.seek(frameTime(o.from, o.rate, span.first), o.rate.value());
    Progress progress(span.end - span.first);
    long drawn = 0;
    if (!drawSpan(renderer, *sink, o, span, progress, drawn, error)) return fail(error);
    return finishSpan(*sink, o, span, drawn, progress);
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
        const double cpuBegin = platform::processCpuMilliseconds();
        const auto begin = std::chrono::steady_clock::now();
        renderer.drawFrame(t);
        const auto end = std::chrono::steady_clock::now();
        const double cpuEnd = platform::processCpuMilliseconds();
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
            return fail(csv.errorForTarget(error));
        }
        if (!csv.commit(error)) return fail(error);
    }
    if (!o.plot.empty()) {
        if (!writeBenchPlot(plot.path(), gnuplot, samples, scenes, setting, error)) {
            return fail(plot.errorForTarget(error));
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
    // A capture without its pictures or music would be black or silent: a missing or damaged
    // file is refused, unlike the player, which reports it and goes on.
    if (!platform::enterDataFolder(error)) return refuse(error);
    const auto unusable = unusableDataFiles(".");
    if (!unusable.empty()) {
        return refuse(unusableDataText(std::filesystem::absolute("data"), unusable));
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
