// Speed of the particle scenes: one simulation step of each system, the CPU projection of the
// streak styles, and whole frames of the particle rows on an offscreen context. Run with
// GALLIUM_NOOP=1 to see the CPU cost alone (Mesa then draws nothing).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/particle/ParticleProjection.h"
#include "effects/particle/ParticleSceneEffect.h"
#include "effects/particle/ParticleSystem.h"
#include "effects/particle/ParticleTexture.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "piece/DemoScript.h"
#include "support/GlTestContext.h"

using namespace quorvane;

namespace {

constexpr int particleCount = 20000;

template <class System>
void BM_Step(benchmark::State& state) {
    System system(particleCount);
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        system.update(t, 26.0f / 60.0f, 0, system.count - 1);
        benchmark::DoNotOptimize(system.particles.data());
    }
    state.SetItemsProcessed(state.iterations() * particleCount);
}
BENCHMARK_TEMPLATE(BM_Step, DipoleSystem);
BENCHMARK_TEMPLATE(BM_Step, QuadrupoleSystem);
BENCHMARK_TEMPLATE(BM_Step, DuffingSystem);
BENCHMARK_TEMPLATE(BM_Step, StreamSystem);
BENCHMARK_TEMPLATE(BM_Step, NarrowStreamSystem);

void BM_Projection(benchmark::State& state) {
    DipoleSystem system(particleCount);
    // The orbit camera's clip matrix, built as the effect builds it.
    Mat4 clip;
    {
        Mat4 p, m;
        // Column-major perspective (110 degrees, 4:3, 0.05..100) and a look-at from (-1.8, 1.2, 1).
        const float f = 1.0f / std::tan(55.0f * 3.14159265f / 180.0f);
        p = Mat4{};
        p[0] = f / (4.0f / 3.0f);
        p[5] = f;
        p[10] = -(100.05f / 99.95f);
        p[11] = -1.0f;
        p[14] = -(2.0f * 100.0f * 0.05f / 99.95f);
        p[15] = 0.0f;
        m[0] = 0.55f, m[1] = 0.3f, m[2] = -0.77f;
        m[4] = 0.83f, m[5] = -0.2f, m[6] = 0.51f;
        m[8] = 0.0f, m[9] = 0.93f, m[10] = 0.36f;
        m[14] = -2.3f;
        clip = p * m;
    }
    std::vector<Vec4> out(particleCount);
    for (auto _ : state) {
        projectParticles(clip, system.particles.data(), system.count, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * particleCount);
}
BENCHMARK(BM_Projection);

// The argument that built the row's instance (only an instance's first row builds it).
int instanceArgument(const TimelineEntry& row) {
    for (const TimelineEntry& r : demoScript) {
        if (r.type == row.type && r.instance == row.instance) return r.argument;
    }
    return 0;
}

// Whole frames of one script row at 60 frames per second of demo time, as the sequencer
// plays them: cleared frame, the row's render, glFinish. range(0) is the row, range(1) x
// range(2) the frame size (letterboxed like the player).
void BM_Frame(benchmark::State& state) {
    const TimelineEntry& row = demoScript[state.range(0)];
    test::GlTestContext context(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                                true);
    if (!context.ok()) {
        state.SkipWithError(context.error().c_str());
        return;
    }
    const std::unique_ptr<Texture> sheet = buildParticleTexture();
    ParticleSceneEffect effect(instanceArgument(row), sheet.get());
    EffectState s;
    s.settings = row.settings;
    s.entry = &row;
    std::int64_t gridPoint = 0;
    auto restart = [&] {
        gridPoint = static_cast<std::int64_t>(row.start * 60.0);
        s.time = row.start;
        s.previousTime = row.start;
        s.value = row.from;
        s.frameCount = 0;
    };
    restart();
    for (auto _ : state) {
        beginFrame();
        effect.render(s);
        effect.step(s, gridPoint++);
        glFinish();
        ++s.frameCount;
        s.previousTime = s.time;
        s.time += 1.0 / 60.0;
        if (s.time >= row.end) restart();
        s.value = (row.to - row.from) * (s.time - row.start) / (row.end - row.start) + row.from;
    }
    state.counters["quads"] = effect.drawnQuads;
}

void frameArguments(benchmark::internal::Benchmark* b) {
    for (int row : {1, 2, 8, 49, 52}) {
        for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}, std::pair{1920, 1080}}) {
            b->Args({row, w, h});
        }
    }
}
BENCHMARK(BM_Frame)
    ->Apply(frameArguments)
    ->ArgNames({"row", "w", "h"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
