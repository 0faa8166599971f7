// One element's missing data changes only that element: the whole piece drawn in order from a
// data folder that lacks one file matches the piece drawn with every file at every frame where
// no active row uses the missing one, and leaves OpenGL as the full piece leaves it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "effects/simple/CreditsEffect.h"
#include "effects/simple/SlidingOverlayEffect.h"
#include "effects/surfaces/SurfaceEffect.h"
#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "math/Random.h"
#include "piece/DemoScript.h"
#include "platform/DataFolder.h"
#include "support/GlTestContext.h"
#include "support/PictureFiles.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace quorvane;
using quorvane::test::buildDir;

namespace {

// Small and slow: the whole timeline for every missing file stays cheap.
constexpr int width = 128;
constexpr int height = 64;
constexpr double framesPerSecond = 1.0;

std::string withoutFolder(const char* path) {
    const std::string_view p(path);
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// The data files a row's effect draws with, by the effect type's own file names.
std::set<std::string> filesOfRow(const TimelineEntry& row) {
    std::set<std::string> files;
    switch (row.type) {
        case EffectType::SlidingOverlay:
            files.insert(withoutFolder(SlidingOverlayEffect::picturePath));
            break;
        case EffectType::MeshFlight:
        case EffectType::Picture:
            files.insert(withoutFolder(row.fileName));
            break;
        case EffectType::ImplicitSurfaces: {
            const SurfaceSettings s = SurfaceSettings::unpack(row.settings);
            for (const SurfaceTexture slot : {s.texture0, s.texture1}) {
                const char* file = surfaceTextureFiles[static_cast<int>(slot)];
                if (file) files.insert(withoutFolder(file));
            }
            break;
        }
        case EffectType::Credits:
            files.insert(withoutFolder(CreditsEffect::picturePath));
            break;
        default:
            break;  // fades, particle scenes and orbit trails read no file
    }
    return files;
}

std::vector<double> frameTimes() {
    std::vector<double> times;
    for (long k = 0; static_cast<double>(k) / framesPerSecond < demoEndTime; ++k) {
        times.push_back(static_cast<double>(k) / framesPerSecond);
    }
    return times;
}

// The OpenGL state every row may take as given: each effect sets what else it uses (blending,
// depth, culling, colour, its matrices, its texture) before drawing.
class GlState {
  public:
    std::vector<double> values;
    // Filled only when asked for, the same for every read.
    std::vector<std::string>* names = nullptr;

    static GlState read(std::vector<std::string>* names = nullptr);

  private:
    void add(const std::string& name, double value) {
        if (names) names->push_back(name);
        values.push_back(value);
    }
    void enabled(const std::string& name, GLenum cap) { add(name, glIsEnabled(cap) ? 1.0 : 0.0); }
    void integer(const std::string& name, GLenum what) {
        GLint v = 0;
        glGetIntegerv(what, &v);
        add(name, v);
    }
    void floats(const std::string& name, GLenum what, int count) {
        GLfloat v[16] = {};
        glGetFloatv(what, v);
        for (int i = 0; i < count; ++i) add(name + "[" + std::to_string(i) + "]", v[i]);
    }
};

GlState GlState::read(std::vector<std::string>* names) {
    GlState s;
    s.names = names;
    s.integer("active texture unit", GL_ACTIVE_TEXTURE_ARB);
    s.integer("client active texture unit", GL_CLIENT_ACTIVE_TEXTURE_ARB);
    GLint active = GL_TEXTURE0_ARB;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    GLint clientActive = GL_TEXTURE0_ARB;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &clientActive);
    for (int unit = 0; unit < 2 && gl::glActiveTextureARB && gl::glClientActiveTextureARB; ++unit) {
        const std::string u = "unit " + std::to_string(unit) + " ";
        gl::glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
        gl::glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
        s.enabled(u + "texture 2D", GL_TEXTURE_2D);
        s.enabled(u + "texture 1D", GL_TEXTURE_1D);
        s.enabled(u + "generation s", GL_TEXTURE_GEN_S);
        s.enabled(u + "generation t", GL_TEXTURE_GEN_T);
        s.enabled(u + "generation r", GL_TEXTURE_GEN_R);
        s.enabled(u + "generation q", GL_TEXTURE_GEN_Q);
        s.enabled(u + "coordinate array", GL_TEXTURE_COORD_ARRAY);
        s.floats(u + "texture matrix", GL_TEXTURE_MATRIX, 16);
        s.integer(u + "texture stack", GL_TEXTURE_STACK_DEPTH);
    }
    // Reading must not move the selection it reads.
    if (gl::glActiveTextureARB) gl::glActiveTextureARB(static_cast<GLenum>(active));
    if (gl::glClientActiveTextureARB) {
        gl::glClientActiveTextureARB(static_cast<GLenum>(clientActive));
    }
    s.enabled("lighting", GL_LIGHTING);
    s.integer("matrix mode", GL_MATRIX_MODE);
    s.integer("projection stack", GL_PROJECTION_STACK_DEPTH);
    s.integer("model-view stack", GL_MODELVIEW_STACK_DEPTH);
    s.enabled("vertex array", GL_VERTEX_ARRAY);
    s.enabled("colour array", GL_COLOR_ARRAY);
    s.enabled("normal array", GL_NORMAL_ARRAY);
    s.add("error", glGetError());
    s.names = nullptr;
    return s;
}

// What one row left for the rows after it in its frame.
struct AfterRow {
    std::int32_t row;
    GlState state;
};

// The whole piece drawn in order, frame by frame.
struct PieceRun {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::vector<AfterRow>> states;  // per frame, in drawing order
    std::vector<std::string> stateNames;
    std::string messages;
    bool drawn = false;
};

// A row of its own type drawn right after the row it watches: it draws nothing and notes the
// state that row leaves.
constexpr EffectType probeType{99};

class StateProbe final : public Effect {
  public:
    explicit StateProbe(std::vector<AfterRow>& log_) : log(log_) {}
    void render(const EffectState& state) override {
        log.push_back({state.entry->argument, GlState::read()});
    }

  private:
    std::vector<AfterRow>& log;
};

// The piece's rows, each followed by its probe with the same span and layer: the drawing order
// keeps rows of one layer in script order, so each probe runs right after its row.
std::vector<TimelineEntry> probedScript() {
    std::vector<TimelineEntry> rows;
    for (std::int32_t i = 0; i < demoScriptRowCount; ++i) {
        const TimelineEntry& r = demoScript[i];
        rows.push_back(r);
        rows.push_back({probeType, 0, i, nullptr, 0, r.start, r.end, r.from, r.to, r.layer});
    }
    return rows;
}

// Draws the piece from `root`/data in a context of its own, so no run inherits another's state.
PieceRun drawPiece(const std::string& root) {
    PieceRun run;
    test::GlTestContext context(width, height, true);
    EXPECT_TRUE(context.ok()) << context.error();
    if (!context.ok()) return run;
    test::ScopedWorkingDirectory here(root);
    // The shared generator is the process's; every run starts from its first state.
    sharedRandom().setState(1);
    const std::vector<TimelineEntry> script = probedScript();
    std::vector<AfterRow> log;
    testing::internal::CaptureStderr();
    Sequencer sequencer;
    registerPieceEffects(sequencer);
    sequencer.registerFactory(makeEffectFactory(
        probeType, [&log](const TimelineEntry&) { return std::make_unique<StateProbe>(log); }));
    sequencer.build(static_cast<std::int32_t>(script.size()), script.data());
    run.messages = testing::internal::GetCapturedStderr();
    (void)GlState::read(&run.stateNames);
    for (double t : frameTimes()) {
        drawFrame(sequencer, t);
        run.frames.emplace_back();
        readFrameRgb(width, height, run.frames.back());
        run.states.push_back(std::move(log));
        log.clear();
    }
    sequencer.teardown();
    run.drawn = true;
    return run;
}

// A folder with data/ holding symbolic links to every built data file but `missing`.
bool makeDataFolder(const std::string& root, const std::string& missing) {
    const std::string data = root + "/data";
    if (::mkdir(data.c_str(), 0755) != 0) return false;
    for (const std::string_view name : platform::dataFileNames) {
        if (name == missing) continue;
        const std::string file(name);
        const std::string target = buildDir() + "/data/" + file;
        if (::symlink(target.c_str(), (data + "/" + file).c_str()) != 0) return false;
    }
    return true;
}

// The piece without `missing` against `full`, the piece with every file.
void expectOnlyItsRowsChange(const PieceRun& full, const std::string& missing) {
    test::TempFolder folder("missing-data");
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(makeDataFolder(folder.path(), missing));
    const PieceRun run = drawPiece(folder.path());
    ASSERT_TRUE(run.drawn);
    // The file really was absent: its loader said so.
    EXPECT_NE(run.messages.find(missing), std::string::npos) << run.messages;

    const std::vector<std::string>& names = full.stateNames;
    const std::vector<double> times = frameTimes();
    ASSERT_EQ(run.frames.size(), times.size());
    ASSERT_EQ(full.frames.size(), times.size());
    int usingFrames = 0;
    int changedUsingFrames = 0;
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double t = times[k];
        bool uses = false;
        for (const TimelineEntry& row : demoScript) {
            if (row.start <= t && t < row.end && filesOfRow(row).count(missing) != 0) uses = true;
        }
        // Every row leaves texture unit 0 selected and the state the full piece leaves, so
        // the next row draws as it would with every file.
        ASSERT_EQ(run.states[k].size(), full.states[k].size()) << "rows drawn at " << t << " s";
        for (std::size_t j = 0; j < run.states[k].size(); ++j) {
            const AfterRow& after = run.states[k][j];
            const AfterRow& expected = full.states[k][j];
            ASSERT_EQ(after.row, expected.row);
            ASSERT_EQ(after.state.values.size(), names.size());
            EXPECT_EQ(after.state.values[0], GL_TEXTURE0_ARB)
                << "after row " << after.row << " at " << t << " s";
            std::string leaked;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (after.state.values[i] != expected.state.values[i]) leaked += " " + names[i];
            }
            EXPECT_EQ(leaked, "") << "after row " << after.row << " at " << t << " s";
        }
        if (uses) {
            ++usingFrames;
            if (run.frames[k] != full.frames[k]) ++changedUsingFrames;
            continue;
        }
        long differing = 0;
        for (std::size_t i = 0; i < run.frames[k].size(); i += 3) {
            differing += std::memcmp(&run.frames[k][i], &full.frames[k][i], 3) != 0 ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << "pixels differ at " << t << " s";
    }
    // A file some row uses changes that row's picture: the table's rows are not all vacuous.
    if (usingFrames > 0) {
        EXPECT_GT(changedUsingFrames, 0);
    }
}

std::vector<std::string> imageAndMeshFiles() {
    std::vector<std::string> files;
    for (const std::string_view name : platform::dataFileNames) {
        if (!name.ends_with(".ogg")) files.emplace_back(name);
    }
    return files;
}

}  // namespace

// The table in a few shards, each drawing the piece with every file once for its share of the
// files: each shard stays well inside a test's time limit under the sanitizers on a busy
// machine, and the shards run side by side.
constexpr std::size_t shardCount = 4;

class MissingData : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MissingData, EachFileChangesOnlyTheFramesOfRowsThatUseIt) {
    PieceRun full;
    {
        test::TempFolder folder("missing-data-full");
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(makeDataFolder(folder.path(), ""));
        full = drawPiece(folder.path());
    }
    ASSERT_TRUE(full.drawn);
    ASSERT_TRUE(full.messages.empty()) << full.messages;
    const std::vector<std::string> files = imageAndMeshFiles();
    ASSERT_EQ(files.size(), platform::dataFileNames.size() - 1);
    for (std::size_t i = GetParam(); i < files.size(); i += shardCount) {
        SCOPED_TRACE("without " + files[i]);
        expectOnlyItsRowsChange(full, files[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Shard, MissingData, ::testing::Range(std::size_t{0}, shardCount));
