// How far the demo clock and the music's reported play position lie apart: right after the
// one alignment and again after a while. The output is whatever startSound opens (the default
// device, else the silent one); SDL_AUDIODRIVER=dummy gives a device without a sound card.
// The music is data/quorvane.ogg where it exists (run from build/), else a tone of our own.
//
//   ./bench/clock_offset_bench                       (60 s)
//   ./bench/clock_offset_bench --benchmark_filter=/5 (5 s)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "app/DemoWindow.h"
#include "support/OggFixture.h"
#include "timeline/Sequencer.h"

using namespace quorvane;
namespace fs = std::filesystem;

static void ClockOffset(benchmark::State& state) {
    const double span = static_cast<double>(state.range(0));
    const fs::path tone =
        fs::temp_directory_path() / ("quorvane-offset-" + std::to_string(getpid()) + ".ogg");
    const bool own = !fs::exists("data/quorvane.ogg");
    const fs::path music = own ? tone : fs::path("data/quorvane.ogg");
    if (own && !test::writeFile(tone.string(), test::makeOgg(span + 5.0))) {
        state.SkipWithError("cannot write the music file");
        return;
    }
    double atAlignment = 0, afterSpan = 0, largest = 0;
    for (auto _ : state) {
        Sequencer sequencer;
        DemoWindow window("q u o r v a n e", music.string(), DisplaySettings{}, sequencer);
        window.readMusicFile();
        if (const char* failure = window.startSound()) {
            state.SkipWithError(failure);
            break;
        }
        window.startPlayback();
        state.SetLabel(window.soundSystem().silent() ? "silent output" : "SDL audio device");
        auto offset = [&] { return window.demoClock().readTime() - window.musicPosition(); };
        atAlignment = offset();
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration<double>(span);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            largest = std::max(largest, std::fabs(offset()));
        }
        afterSpan = offset();
        window.stopSound();
    }
    if (own) fs::remove(tone);
    state.counters["offset_at_alignment_ms"] = atAlignment * 1000.0;
    state.counters["offset_after_span_ms"] = afterSpan * 1000.0;
    state.counters["largest_offset_ms"] = largest * 1000.0;
}

BENCHMARK(ClockOffset)->Arg(60)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
