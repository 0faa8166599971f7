// Frames of the mesh rows and the orbit-trail rows that fly inside them (rows 10 to 41 of the
// script; the particle and surface rows in between are left out), drawn at the row's middle.
// Uses data/rcube23.rad and data/rcube20.rad when they exist in the working directory,
// otherwise a generated scene of about 60000 triangles (the label says which).
//   cd build && ./bench/meshes_bench --benchmark_filter='640x480|1024x768'
//   cd build && GALLIUM_NOOP=1 ./bench/meshes_bench --benchmark_filter=1920x1080
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/mesh/MeshEffect.h"
#include "effects/simple/OrbitTrailsEffect.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "math/Random.h"
#include "piece/DemoScript.h"
#include "support/GlTestContext.h"
#include "support/RadFile.h"
#include "support/TempFolder.h"
#include "timeline/EffectFactory.h"
#include "timeline/Sequencer.h"

using namespace quorvane;

namespace {

namespace fs = std::filesystem;

// A room of 17^3 small cubes (58956 triangles) with six camera paths through it.
test::RadFile syntheticScene() {
    test::RadFile f;
    Random random;
    auto unit = [&random] { return static_cast<float>(random.next()) / 32767.0f; };
    constexpr int n = 17;
    // Cube centres run from -150 to -150 + 16 * 24 = 234 on each axis. Cubes are 10 wide, which
    // leaves gaps of 14 for the camera to look through.
    constexpr float spacing = 24.0f, half = 5.0f, origin = -150.0f;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) {
                const float cx = origin + spacing * static_cast<float>(i);
                const float cy = origin + spacing * static_cast<float>(j);
                const float cz = origin + spacing * static_cast<float>(k);
                // Vertices are stored as three floats each, so size / 3 is the index of this
                // cube's first corner: 0 for the first cube, 24 / 3 = 8 for the second. It must be
                // taken before the corners are added.
                const auto base = static_cast<std::int32_t>(f.vertices.size() / 3);
                // The bits of c pick the side on x, y and z: corner 5 (binary 101) lies at +x, -y,
                // +z. The face table below depends on this numbering.
                for (int c = 0; c < 8; ++c) {
                    f.addVertex(cx + ((c & 1) ? half : -half), cy + ((c & 2) ? half : -half),
                                cz + ((c & 4) ? half : -half));
                }
                // Six faces, counter-clockwise from outside.
                static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
                // Each quad is split along the diagonal from q[0] to q[2]. Both halves keep the
                // quad's winding, which back-face culling needs, and share one colour.
                for (const auto& q : faces) {
                    const auto color = static_cast<std::uint32_t>(random.next()) * 613u & 0xffffffu;
                    f.triangles.push_back({base + q[0], base + q[1], base + q[2], color});
                    f.triangles.push_back({base + q[0], base + q[2], base + q[3], color});
                }
            }
        }
    }
    for (int p = 0; p < 6; ++p) {
        std::vector<test::RadFile::Key> keys;
        for (int k = 0; k < 8; ++k) {
            float q[4] = {unit() - 0.5f, unit() - 0.5f, unit() - 0.5f, unit() - 0.5f};
            // Dividing by the length makes the random four components a unit quaternion, as a
            // rotation requires.
            const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            keys.push_back(
                {{q[0] / len, q[1] / len, q[2] / len, q[3] / len},
                 {origin + 300 * unit(), origin + 300 * unit(), origin + 300 * unit(), 0}});
        }
        f.paths.push_back(keys);
    }
    return f;
}

// The rows to draw and the one sequencer that draws them, built once; it outlives the contexts
// of the different sizes (the meshes and trails hold no GL objects).
struct Scene {
    std::string meshSource;
    // Mesh rows point into this string through fileName, so it must stay unchanged while they are
    // in use. It is empty when the data meshes are used.
    std::string syntheticPath;
    std::vector<TimelineEntry> rows;
    std::vector<int> scriptRows;  // script row of each row
    // Every trail effect gets a span over this one buffer. It is declared before the sequencer, so
    // it is destroyed after it.
    std::vector<Vec3> trailPoints =
        std::vector<Vec3>(static_cast<std::size_t>(OrbitTrailsEffect::trailPointCapacity));
    Sequencer sequencer;

    Scene() {
        // Both files must exist; if either is missing, all mesh rows switch to the generated
        // scene.
        const bool real = fs::exists("data/rcube23.rad") && fs::exists("data/rcube20.rad");
        if (!real) {
            syntheticPath = test::makeTempFolder("bench-scene") + "/scene.rad";
            syntheticScene().write(syntheticPath);
        }
        meshSource = real ? "data meshes" : "synthetic 58956 triangles";
        for (int r = 10; r <= 41; ++r) {
            // This is a copy, so replacing its fileName leaves demoScript untouched.
            TimelineEntry row = demoScript[r];
            if (row.type != EffectType::MeshFlight && row.type != EffectType::OrbitTrails) continue;
            if (row.type == EffectType::MeshFlight && !real) row.fileName = syntheticPath.c_str();
            rows.push_back(row);
            scriptRows.push_back(r);
        }
        using Row = const TimelineEntry&;
        // Both factories are registered before build(), which needs them to create the effects for
        // the rows.
        sequencer.registerFactory(makeEffectFactory(EffectType::MeshFlight, [](Row r) {
            return std::make_unique<MeshEffect>(r.fileName);
        }));
        sequencer.registerFactory(makeEffectFactory(EffectType::OrbitTrails, [this](Row r) {
            return std::make_unique<OrbitTrailsEffect>(r.argument, std::span<Vec3>(trailPoints));
        }));
        sequencer.build(static_cast<std::int32_t>(rows.size()), rows.data());
    }
    ~Scene() {
        if (!syntheticPath.empty()) std::remove(syntheticPath.c_str());
    }
};

// Built on the first call; both benchmarks call it only after they have a working context.
Scene& scene() {
    static Scene s;
    return s;
}

// One offscreen context at a time, with the player's letterboxed viewport.
test::GlTestContext* contextOfSize(int w, int h) {
    static std::unique_ptr<test::GlTestContext> current;
    // The context is reused while the size stays the same. On a change the old one is destroyed
    // first, since make_unique alone would have both alive until the assignment.
    if (!current || current->width() != w || current->height() != h) {
        current.reset();
        current = std::make_unique<test::GlTestContext>(w, h, true);
    }
    return current->ok() ? current.get() : nullptr;
}

void frameOfRow(benchmark::State& state, int w, int h, double t) {
    if (contextOfSize(w, h) == nullptr) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Scene& s = scene();
    // Each iteration draws the same moment t, and glFinish keeps the clock running until GL has
    // completed the frame.
    for (auto _ : state) {
        beginFrame();
        s.sequencer.update(t);
        glFinish();
    }
    state.SetLabel(s.meshSource +
                   ", rows drawn: " + std::to_string(s.sequencer.getActiveRows().size()));
}

// The same mesh picture sent triangle by triangle in immediate mode, for comparison.
void immediateMesh(benchmark::State& state, int w, int h, int row) {
    if (contextOfSize(w, h) == nullptr) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Scene& s = scene();
    const TimelineEntry& entry = demoScript[row];
    // This starts with the effect of the first kept row, and the loop then replaces it with the
    // one whose script row matches. The casts are unchecked, so row must name a mesh row.
    const auto* effect = static_cast<const MeshEffect*>(s.sequencer.rowState(0).effect);
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        if (s.scriptRows[i] == row) {
            effect = static_cast<const MeshEffect*>(
                s.sequencer.rowState(static_cast<std::int32_t>(i)).effect);
        }
    }
    const RadMesh& mesh = effect->getMesh();
    const CameraPath* path = effect->selectPath(entry.settings);
    CameraKey key;
    // The camera parameter is halfway between from and to, the counterpart of the middle time used
    // for the whole frames. A missing path or a failed key lookup skips the benchmark.
    if (path == nullptr || !cameraKeyAt(*path, 0.5 * (entry.from + entry.to), key)) {
        state.SkipWithError("mesh without camera");
        return;
    }
    const Vec3 up = cameraUp(key.orientation);
    const Vec3 back = cameraBack(key.orientation);
    const Vec4& p = key.position;
    for (auto _ : state) {
        beginFrame();
        glMatrixMode(GL_PROJECTION);
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        // Bits 8 to 15 of settings hold the vertical field of view in degrees, so 0x5a00 would
        // give 90. The aspect ratio comes from the viewport, not the window, because of the
        // letterbox. gluPerspective and gluLookAt multiply the current matrices, so this loop
        // depends on beginFrame() leaving both at identity.
        gluPerspective((entry.settings >> 8) & 0xff, static_cast<double>(vp[2]) / vp[3], 3.0,
                       900.0);
        glMatrixMode(GL_MODELVIEW);
        // The camera looks against its back vector, so the target is the position minus back.
        gluLookAt(p.x, p.y, p.z, p.x - back.x, p.y - back.y, p.z - back.z, up.x, up.y, up.z);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glShadeModel(GL_FLAT);
        glBegin(GL_TRIANGLES);
        for (const MeshTriangle& t : mesh.triangles) {
            // Colours are packed as 0xRRGGBB, and the casts keep the low byte: 0x123456 gives
            // 0x12, 0x34 and 0x56.
            glColor3ub(static_cast<GLubyte>(t.color >> 16), static_cast<GLubyte>(t.color >> 8),
                       static_cast<GLubyte>(t.color));
            // glVertex3fv reads three floats from this address, so x, y and z must lie next to
            // each other in the vertex type.
            for (std::int32_t index : t.indices) glVertex3fv(&mesh.vertices[index].x);
        }
        glEnd();
        // Smooth shading is put back so that flat shading does not carry over into later frames in
        // the same context.
        glShadeModel(GL_SMOOTH);
        glFinish();
    }
    state.SetLabel(s.meshSource);
}

// Initialising this constant registers the benchmarks before main runs. Size is the outer loop, so
// an unfiltered run in registration order changes context only when it moves to the next size.
const int registered = [] {
    const int sizes[3][2] = {{640, 480}, {1024, 768}, {1920, 1080}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const std::string prefix = std::to_string(w) + "x" + std::to_string(h);
        for (int r = 10; r <= 41; ++r) {
            const TimelineEntry& row = demoScript[r];
            if (row.type != EffectType::MeshFlight && row.type != EffectType::OrbitTrails) continue;
            const double t = 0.5 * (row.start + row.end);
            // The names carry size and script row, as in frame/640x480/row:10, so a filter can
            // select either.
            benchmark::RegisterBenchmark(("frame/" + prefix + "/row:" + std::to_string(r)).c_str(),
                                         frameOfRow, w, h, t)
                ->Unit(benchmark::kMillisecond);
        }
        // Only the first and last rows of the range get the immediate-mode comparison.
        for (int r : {10, 41}) {
            benchmark::RegisterBenchmark(
                ("immediate_mesh/" + prefix + "/row:" + std::to_string(r)).c_str(), immediateMesh,
                w, h, r)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}();

}  // namespace
