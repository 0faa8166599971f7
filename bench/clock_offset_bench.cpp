// How far the demo clock and the music's reported play position lie apart: right after the
// start's alignment, at the largest once the first second is past, and after a while, the
// clock kept in step at 60 frames a second as a front end keeps it. The output is whatever
// startSound opens (the default device, else the silent one); SDL_AUDIODRIVER=dummy gives a
// device without a sound card, PULSE_SERVER a sound server of one's choice. The music is
// data/quorvane.ogg where it exists (run from build/), else a tone of our own.
//
//   ./bench/clock_offset_bench                       (60 s)
//   ./bench/clock_offset_bench --benchmark_filter=/5 (5 s)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "app/DemoMusic.h"
#include "support/OggFixture.h"
#include "support/TempFolder.h"

using namespace quorvane;
namespace fs = std::filesystem;

static void ClockOffset(benchmark::State& state) {
    const double span = static_cast<double>(state.range(0));
    const test::TempFolder scratch("offset");
    const fs::path tone = scratch.file("tone.ogg");
    const bool own = !fs::exists("data/quorvane.ogg");
    const fs::path music = own ? tone : fs::path("data/quorvane.ogg");
    if (own && !test::writeFile(tone.string(), test::makeOgg(span + 5.0))) {
        state.SkipWithError("cannot write the music file");
        return;
    }
    double atAlignment = 0, afterSpan = 0, largest = 0;
    for (auto _ : state) {
        DemoMusic demoMusic(music.string());
        demoMusic.readMusicFile();
        if (const char* failure = demoMusic.startSound()) {
            state.SkipWithError(failure);
            break;
        }
        demoMusic.startPlayback();
        int alignments = 0;
        demoMusic.musicClock().setAlignedListener([&](const Alignment&) { ++alignments; });
        state.SetLabel(demoMusic.soundSystem().latencySource());
        auto offset = [&] {
            const double heard = demoMusic.musicPosition();
            return demoMusic.demoClock().readTime() - heard;
        };
        atAlignment = offset();
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration<double>(span);
        for (int frame = 0; std::chrono::steady_clock::now() < end; ++frame) {
            std::this_thread::sleep_for(std::chrono::microseconds(16'667));
            demoMusic.musicClock().keepInStep();
            if (frame % 15 == 0 &&
                std::chrono::steady_clock::now() - start > std::chrono::seconds(1))
                largest = std::max(largest, std::fabs(offset()));
        }
        state.counters["alignments"] = alignments;
        afterSpan = offset();
        demoMusic.stopSound();
    }
    state.counters["offset_at_alignment_ms"] = atAlignment * 1000.0;
    state.counters["offset_after_span_ms"] = afterSpan * 1000.0;
    state.counters["largest_offset_ms"] = largest * 1000.0;
}

BENCHMARK(ClockOffset)->Arg(60)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
