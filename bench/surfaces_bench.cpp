// Cost of the implicit-surface frames: per surface row of the script and per window size, the
// rays cast, field evaluations and quads of one frame, and the time to draw it. Three ways to
// cast side by side: the plain on-demand order with the virtual field ("plain"), the batched
// band order on one thread ("batched1") and on two ("batched2"); all emit the same quads.
// Run from build/ (pictures in data/ are used when present); GALLIUM_NOOP=1 leaves only the
// CPU cost.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "effects/surfaces/RayPool.h"
#include "effects/surfaces/SurfaceCatalogue.h"
#include "effects/surfaces/SurfaceEffect.h"
#include "gl/Frame.h"
#include "piece/DemoScript.h"
#include "support/GlTestContext.h"

using namespace quorvane;

namespace {

struct Size {
    int width, height;
};
constexpr Size sizes[] = {{640, 480}, {1024, 768}, {1920, 1080}};

enum class Mode { Plain, Batched1, Batched2, CastOnly };

// Counts the quads and drops them: the cost of casting alone.
class NullSink final : public QuadSink {
  public:
    void quad(const RayHit&, const RayHit&, const RayHit&, const RayHit&) override {}
};

struct Shared {
    std::unique_ptr<test::GlTestContext> context;
    NoiseTables noise = buildNoiseTables();
    SurfaceWorkspace workspace;
    std::unique_ptr<SurfaceEffect> effect;
};

Shared& shared() {
    static Shared s;
    if (!s.context) {
        s.context = std::make_unique<test::GlTestContext>(1920, 1080);
        if (s.context->ok()) s.effect = std::make_unique<SurfaceEffect>(0, s.noise, s.workspace);
    }
    return s;
}

void drawRow(benchmark::State& st, int row, Size size, Mode mode) {
    Shared& s = shared();
    if (!s.context->ok()) {
        st.SkipWithError(s.context->error().c_str());
        return;
    }
    const TimelineEntry& r = demoScript[row];
    ImplicitSurface* surface = s.effect->surfaces.surfaceTable(
        static_cast<int>(SurfaceSettings::unpack(r.settings).surfaceIndex));
    surface->straightforward = mode == Mode::Plain;
    s.workspace.rayPool.setThreads(mode == Mode::Batched2 ? 2 : 1);
    glViewport(0, size.height / 6, size.width, (2 * size.height) / 3);
    EffectState state;
    const double t = (r.start + r.end) / 2.0;
    state.value = ((r.to - r.from) * (t - r.start)) / (r.end - r.start) + r.from;
    state.time = t;
    state.settings = r.settings;
    state.entry = &r;
    if (mode == Mode::CastOnly) {
        // The row's camera and phase, then the ray casting on one thread without OpenGL.
        beginFrame();
        s.effect->render(state);
        const SurfaceView view = SurfaceView::fromGl();
        NullSink sink;
        for (auto _ : st) surface->tessellate(view, sink);
    } else {
        for (auto _ : st) {
            beginFrame();
            s.effect->render(state);
            glFinish();
        }
    }
    const auto& pass = surface->lastPass();
    st.counters["rays"] = static_cast<double>(pass.rays);
    st.counters["evals"] = static_cast<double>(pass.evaluations);
    st.counters["quads"] = static_cast<double>(pass.quads);
    surface->straightforward = false;
    s.workspace.rayPool.setThreads(2);
}

const int registered = [] {
    for (int row = 0; row < demoScriptRowCount; ++row) {
        if (demoScript[row].type != 7) continue;
        for (const Size& size : sizes) {
            for (const auto& [mode, name] :
                 {std::pair{Mode::Plain, "plain"}, std::pair{Mode::Batched1, "batched1"},
                  std::pair{Mode::Batched2, "batched2"}, std::pair{Mode::CastOnly, "castonly"}}) {
                char label[96];
                std::snprintf(label, sizeof label, "row%02d/%dx%d/%s", row, size.width, size.height,
                              name);
                benchmark::RegisterBenchmark(label, drawRow, row, size, mode)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.3)
                    ->UseRealTime()
                    ->MeasureProcessCPUTime();
            }
        }
    }
    return 0;
}();

}  // namespace
