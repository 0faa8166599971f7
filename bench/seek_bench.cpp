// Cost of an exact seek with the whole piece built: from a fresh build to a time (every
// simulation step replayed), and back to a moment already played (from a kept snapshot).
// Run from build/ (the effects read data/); CPU time is what counts on a shared machine.
#include <benchmark/benchmark.h>

#include <memory>

#include "piece/DemoScript.h"
#include "support/GlTestContext.h"
#include "timeline/Sequencer.h"

using namespace quorvane;

namespace {

constexpr double fps = 60.0;

// range(0): the time to seek to, in tenths of a second.
void BM_SeekFromFreshBuild(benchmark::State& state) {
    test::GlTestContext context(160, 120, true);
    if (!context.ok()) {
        state.SkipWithError(context.error().c_str());
        return;
    }
    const double t = static_cast<double>(state.range(0)) / 10.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sequencer = std::make_unique<Sequencer>();
        initSequencer(*sequencer);
        state.ResumeTiming();
        sequencer->seek(t, fps);
        state.PauseTiming();
        sequencer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SeekFromFreshBuild)
    ->Arg(80)
    ->Arg(600)
    ->Arg(1170)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// After playing up to 117 s: back to range(0) tenths of a second, then forward to 117 s again.
void BM_SeekBackAndForth(benchmark::State& state) {
    test::GlTestContext context(160, 120, true);
    if (!context.ok()) {
        state.SkipWithError(context.error().c_str());
        return;
    }
    Sequencer sequencer;
    initSequencer(sequencer);
    sequencer.seek(117.0, fps);
    const double back = static_cast<double>(state.range(0)) / 10.0;
    for (auto _ : state) {
        sequencer.seek(back, fps);
        benchmark::DoNotOptimize(sequencer.getGridPoint());
        state.PauseTiming();
        sequencer.seek(117.0, fps);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SeekBackAndForth)
    ->Arg(80)
    ->Arg(1000)
    ->Arg(1165)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(5);

}  // namespace
