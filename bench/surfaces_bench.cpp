// Cost of the implicit-surface frames: per surface row of the script and per window size, the
// rays cast, field evaluations and quads of one frame, and the time to draw it.
//   row43/640x480/plain               whole frame, plain on-demand caster with the virtual field
//   row43/640x480/frame               whole frame, the caster as the piece runs it
//   row43/640x480/cast/lanes8/threads2  the ray casting alone (no OpenGL) with a given lane
//                                       width and thread count, side by side
// All emit the same quads. Run from build/ (pictures in data/ are used when present);
// GALLIUM_NOOP=1 leaves only the CPU cost. The process CPU time counts every thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/surfaces/RayPool.h"
#include "effects/surfaces/SurfaceCatalogue.h"
#include "effects/surfaces/SurfaceEffect.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "piece/DemoScript.h"
#include "support/GlTestContext.h"

using namespace quorvane;

namespace {

struct Size {
    int width, height;
};
constexpr Size sizes[] = {{640, 480}, {1024, 768}, {1920, 1080}};

enum class Mode { Plain, Frame, Cast };

struct Way {
    Mode mode;
    int lanes = 0;    // 0: the pool's choice
    int threads = 0;  // 0: the pool's choice
};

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

void drawRow(benchmark::State& st, int row, Size size, Way way) {
    Shared& s = shared();
    if (!s.context->ok()) {
        st.SkipWithError(s.context->error().c_str());
        return;
    }
    const TimelineEntry& r = demoScript[row];
    ImplicitSurface* surface = s.effect->surfaces.surfaceTable(
        static_cast<int>(SurfaceSettings::unpack(r.settings).surfaceIndex));
    RayPool& pool = s.workspace.rayPool;
    const int lanesBefore = pool.lanes(), threadsBefore = pool.threads();
    if (way.lanes > 0) pool.setLanes(way.lanes);
    if (way.threads > 0) pool.setThreads(way.threads);
    if (way.lanes > 0 && pool.lanes() != way.lanes) {
        st.SkipWithError("this CPU has no lanes that wide");
        pool.setLanes(lanesBefore);
        return;
    }
    surface->setCastPath(way.mode == Mode::Plain ? ImplicitSurface::CastPath::Plain
                                                 : ImplicitSurface::CastPath::Batched);
    glViewport(0, size.height / 6, size.width, (2 * size.height) / 3);
    EffectState state;
    const double t = (r.start + r.end) / 2.0;
    state.value = ((r.to - r.from) * (t - r.start)) / (r.end - r.start) + r.from;
    state.time = t;
    state.settings = r.settings;
    state.entry = &r;
    if (way.mode == Mode::Cast) {
        // The row's camera and phase, then the ray casting without OpenGL.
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
    st.counters["lanes"] = pool.lanes();
    st.counters["threads"] = pool.threads();
    surface->setCastPath(ImplicitSurface::CastPath::Batched);
    pool.setLanes(lanesBefore);
    pool.setThreads(threadsBefore);
}

const int registered = [] {
    const int widest = widestLanes();
    benchmark::AddCustomContext(
        "ray caster", "widest lanes " + std::to_string(widest) + " (" + laneInstructionSet(widest) +
                          "), " + std::to_string(RayPool().threads()) + " threads by default");
    std::vector<std::pair<Way, std::string>> ways = {{{Mode::Plain}, "plain"},
                                                     {{Mode::Frame}, "frame"}};
    for (const int lanes : {1, 4, 8, 16}) {
        for (const int threads : {1, 2}) {
            ways.push_back(
                {{Mode::Cast, lanes, threads},
                 "cast/lanes" + std::to_string(lanes) + "/threads" + std::to_string(threads)});
        }
    }
    for (int row = 0; row < demoScriptRowCount; ++row) {
        if (demoScript[row].type != EffectType::ImplicitSurfaces) continue;
        for (const Size& size : sizes) {
            for (const auto& [way, name] : ways) {
                char label[96];
                std::snprintf(label, sizeof label, "row%02d/%dx%d/%s", row, size.width, size.height,
                              name.c_str());
                benchmark::RegisterBenchmark(label, drawRow, row, size, way)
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
