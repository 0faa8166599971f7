#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effects/surfaces/SurfaceCatalogue.h"
#include "effects/surfaces/SurfaceEffect.h"
#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "piece/DemoScript.h"
#include "support/GlTestContext.h"
#include "support/PictureFiles.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

struct Colour {
    int r, g, b;
};

// Vertical stripes 4 pixels wide of two colours, `channels` samples per pixel.
std::vector<int> stripes(int size, Colour a, Colour b, int channels) {
    std::vector<int> s;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Colour& c = ((x / 4) % 2) ? a : b;
            s.push_back(c.r);
            s.push_back(c.g);
            s.push_back(c.b);
            if (channels == 4) s.push_back(255);
        }
    }
    return s;
}

std::vector<std::uint8_t> bytes(const std::vector<int>& v) { return {v.begin(), v.end()}; }

// A folder holding data/ with most of the effect's pictures (small coloured stripes), one
// broken file and a few missing ones.
const std::string& pictureFolder() {
    static const std::string folder = [] {
        const std::string root = makeTempFolder("surface-effect");
        const std::string data = root + "/data/";
        mkdir(data.c_str(), 0755);
        const Colour red{230, 30, 30}, blue{30, 60, 230}, green{20, 200, 40}, dark{0, 0, 0};
        writePngFile(data + "3alphabar.png", 32, 32, PNG_COLOR_TYPE_RGBA, 8,
                     stripes(32, red, blue, 4));
        writePngFile(data + "circles1.png", 32, 32, PNG_COLOR_TYPE_RGB, 8,
                     stripes(32, red, green, 3));
        writePngFile(data + "concentric5.png", 32, 32, PNG_COLOR_TYPE_RGB, 8,
                     stripes(32, blue, red, 3));
        writePngFile(data + "circles2.png", 32, 32, PNG_COLOR_TYPE_RGB, 8,
                     stripes(32, green, dark, 3));
        for (const char* jpeg :
             {"2obr.jpg", "5fractal.jpg", "7envmap.jpg", "8obr.jpg", "distorted.jpg"}) {
            writeJpegFile(data + jpeg, 32, 32, 3, bytes(stripes(32, red, blue, 3)));
        }
        writeFile(data + "4stars.png", {0x89, 'P', 'N', 'G', 1, 2, 3});  // broken
        return root;
    }();
    return folder;
}

// Runs the test body with the working folder switched, as the player runs beside data/.
class InFolder {
  public:
    explicit InFolder(const std::string& folder) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer)) previous = buffer;
        ok = chdir(folder.c_str()) == 0;
    }
    ~InFolder() {
        // Back where the test began; a destructor has no one to tell of a failure.
        std::error_code ignored;
        if (!previous.empty()) std::filesystem::current_path(previous, ignored);
    }
    bool ok = false;

  private:
    std::string previous;
};

class SurfaceEffectTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(context.ok()) << context.error(); }

    // A surface row's state at demo time t.
    static EffectState stateAt(int row, double t) {
        const TimelineEntry& r = demoScript[row];
        EffectState state;
        state.value = ((r.to - r.from) * (t - r.start)) / (r.end - r.start) + r.from;
        state.time = t;
        state.settings = r.settings;
        state.entry = &r;
        return state;
    }

    // Draws the given script rows at demo time t, in script order, as the sequencer would.
    void drawRows(SurfaceEffect& effect, const std::vector<int>& rows, double t) {
        beginFrame();
        for (const int i : rows) {
            ASSERT_EQ(demoScript[i].type, EffectType::ImplicitSurfaces) << "row " << i;
            effect.render(stateAt(i, t));
        }
        context.grab();
    }

    // Two surfaces at once, the ring cluster and the Julia set: the script rows the casting
    // tests draw, with a time in each.
    struct Scene {
        std::vector<int> rows;
        double t;
    };
    static std::vector<Scene> castScenes() {
        return {{{43, 44}, 86.6}, {{56}, 119.0}, {{59}, 133.0}};
    }

    // The effect with the test pictures, their complaints swallowed.
    std::unique_ptr<SurfaceEffect> texturedEffect() {
        testing::internal::CaptureStderr();
        auto effect = std::make_unique<SurfaceEffect>(0, noise, workspace);
        (void)testing::internal::GetCapturedStderr();
        return effect;
    }

    static long litPixels(const std::vector<Rgb>& frame) {
        return std::count_if(frame.begin(), frame.end(),
                             [](const Rgb& p) { return p.r + p.g + p.b > 30; });
    }

    std::vector<Rgb> pixels() const {
        std::vector<Rgb> frame;
        for (int y = 0; y < context.height(); ++y) {
            for (int x = 0; x < context.width(); ++x) frame.push_back(context.pixel(x, y));
        }
        return frame;
    }

    struct Look {
        int covered = 0;     // pixels of the viewport that are not black
        int coloured = 0;    // of those, clearly not grey
        int greyLevels = 0;  // distinct brightness values among grey pixels
        int darkest = 255, brightest = 0;
    };

    Look look() const {
        Look l;
        std::set<int> levels;
        const int top = context.height() / 6, bottom = top + (2 * context.height()) / 3;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < context.width(); ++x) {
                const Rgb p = context.pixel(x, y);
                if (p.r + p.g + p.b < 6) continue;
                ++l.covered;
                const int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
                if (spread > 40) ++l.coloured;
                const int lum = (p.r + p.g + p.b) / 3;
                if (spread <= 2) levels.insert(lum);
                l.darkest = std::min(l.darkest, lum);
                l.brightest = std::max(l.brightest, lum);
            }
        }
        l.greyLevels = static_cast<int>(levels.size());
        return l;
    }

    GlTestContext context{192, 144, true};
    const NoiseTables noise = buildNoiseTables();
    SurfaceWorkspace workspace;
};

TEST_F(SurfaceEffectTest, SlotsLoadFromTheirPicturesAndMissingOnesStayEmpty) {
    InFolder here(pictureFolder());
    ASSERT_TRUE(here.ok);
    testing::internal::CaptureStderr();
    SurfaceEffect effect(0, noise, workspace);
    const std::string errors = testing::internal::GetCapturedStderr();
    for (int slot : {2, 3, 5, 7, 8, 10, 12, 13, 14}) EXPECT_TRUE(effect.textures[slot]) << slot;
    for (int slot : {0, 1, 4, 6, 9, 11, 15}) EXPECT_FALSE(effect.textures[slot]) << slot;
    // One line per picture that did not load, naming it.
    for (const char* name :
         {"data/1simple.jpg", "data/4stars.png", "data/6simple.jpg", "data/ktex.jpg"}) {
        EXPECT_NE(errors.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 4) << errors;

    // Slot 5 is magnified with GL_NEAREST, the others keep linear filtering.
    EXPECT_EQ(effect.textures[5]->magFilter, static_cast<GLenum>(GL_NEAREST));
    EXPECT_EQ(effect.textures[2]->magFilter, static_cast<GLenum>(GL_LINEAR));
    effect.bindTextureUnit(0, 5, 1);
    GLint mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(mag, GL_NEAREST);
    effect.bindTextureUnit(0, 2, 1);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(mag, GL_LINEAR);
}

// Rows 43 and 44 (86-88 s), then 56 to 59: lit surfaces, and coloured where textures apply.
TEST_F(SurfaceEffectTest, ScriptRowsAreLitAndTextured) {
    InFolder here(pictureFolder());
    ASSERT_TRUE(here.ok);
    testing::internal::CaptureStderr();
    SurfaceEffect textured(0, noise, workspace);
    const std::string emptyFolder = makeTempFolder("surface-effect-empty");
    InFolder empty(emptyFolder);
    SurfaceEffect plain(0, noise, workspace);  // every slot empty
    (void)testing::internal::GetCapturedStderr();
    struct Case {
        std::vector<int> rows;
        double t;
    };
    const Case cases[] = {
        {{43, 44}, 87.0}, {{56}, 120.0}, {{57}, 124.0}, {{58}, 128.0}, {{59}, 135.0}};
    for (const Case& c : cases) {
        drawRows(plain, c.rows, c.t);
        const Look lit = look();
        drawRows(textured, c.rows, c.t);
        const Look tex = look();
        const int area = context.width() * (2 * context.height()) / 3;
        EXPECT_GT(lit.covered, area / 10) << "row " << c.rows[0];
        // Lit: one light gives many shades of grey between dark and bright.
        EXPECT_GT(lit.greyLevels, 20) << "row " << c.rows[0];
        EXPECT_GT(lit.brightest - lit.darkest, 80) << "row " << c.rows[0];
        EXPECT_EQ(lit.coloured, 0) << "row " << c.rows[0];
        // Textured: the stripes' colours show on a good part of the surface.
        EXPECT_GT(tex.coloured, tex.covered / 5) << "row " << c.rows[0];
    }
}

// The batched caster with its array draw gives the very frame of the plain caster with one GL
// call per normal and vertex.
TEST_F(SurfaceEffectTest, BatchedFrameEqualsPlainFrame) {
    InFolder here(pictureFolder());
    ASSERT_TRUE(here.ok);
    const auto effect = texturedEffect();
    for (const Scene& c : castScenes()) {
        std::vector<Rgb> frames[2];
        for (const bool plain : {true, false}) {
            for (int i = 0; i < 8; ++i) {
                effect->surfaces.surfaceTable(i)->setCastPath(
                    plain ? ImplicitSurface::CastPath::Plain : ImplicitSurface::CastPath::Batched);
            }
            drawRows(*effect, c.rows, c.t);
            frames[plain ? 0 : 1] = pixels();
        }
        for (int i = 0; i < 8; ++i) {
            effect->surfaces.surfaceTable(i)->setCastPath(ImplicitSurface::CastPath::Batched);
        }
        EXPECT_TRUE(frames[0] == frames[1]) << "row " << c.rows[0];
        EXPECT_GT(litPixels(frames[1]), 1000);
    }
}

// A frame whose surfaces were cast ahead, on the ahead thread, is the frame cast as it is
// drawn; a pass cast for another moment is not drawn, and the frame is still that one.
TEST_F(SurfaceEffectTest, AFrameCastAheadIsTheFrameCastAsItIsDrawn) {
    InFolder here(pictureFolder());
    ASSERT_TRUE(here.ok);
    const auto effect = texturedEffect();
    for (const Scene& c : castScenes()) {
        const auto rows = static_cast<std::uint64_t>(c.rows.size());
        drawRows(*effect, c.rows, c.t);
        const std::vector<Rgb> drawn = pixels();
        ASSERT_GT(litPixels(drawn), 1000);

        const std::uint64_t taken = workspace.ahead.taken();
        beginFrame();
        effect->dropWorkAhead();
        for (const int i : c.rows) effect->workAhead(stateAt(i, c.t));
        drawRows(*effect, c.rows, c.t);
        EXPECT_EQ(workspace.ahead.taken(), taken + rows) << "row " << c.rows[0];
        EXPECT_TRUE(pixels() == drawn) << "row " << c.rows[0];

        const std::uint64_t dropped = workspace.ahead.dropped();
        beginFrame();
        effect->dropWorkAhead();
        for (const int i : c.rows) effect->workAhead(stateAt(i, c.t + 0.01));
        drawRows(*effect, c.rows, c.t);
        effect->dropWorkAhead();
        EXPECT_EQ(workspace.ahead.taken(), taken + rows) << "row " << c.rows[0];
        EXPECT_EQ(workspace.ahead.dropped(), dropped + rows) << "row " << c.rows[0];
        EXPECT_TRUE(pixels() == drawn) << "row " << c.rows[0];
    }
}

GLint activeUnit() {
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    return unit;
}

TEST_F(SurfaceEffectTest, EmptySlotLeavesItsUnitUntouched) {
    InFolder here(pictureFolder());
    ASSERT_TRUE(here.ok);
    testing::internal::CaptureStderr();
    SurfaceEffect effect(0, noise, workspace);
    (void)testing::internal::GetCapturedStderr();
    ASSERT_NE(gl::glActiveTextureARB, nullptr);

    // Unit 1 carries state of its own; slots 0 and 9 are empty.
    gl::glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_GEN_S);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    EffectState state;
    state.value = 29.2;
    state.settings = SurfaceSettings{SurfaceShape::CubeBlobs,        0, SurfaceTexture::None, 3,
                                     static_cast<SurfaceTexture>(9), 1}
                         .pack();
    context.clear();
    effect.render(state);
    // Unit 0 is active afterwards whatever the slots hold (later rows draw on it), and unit
    // 1 keeps its own state.
    EXPECT_EQ(activeUnit(), GL_TEXTURE0_ARB);
    gl::glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_EYE_LINEAR);
    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    context.grab();
    int grey = 0, coloured = 0;
    for (int y = 0; y < context.height(); ++y) {
        for (int x = 0; x < context.width(); ++x) {
            const Rgb p = context.pixel(x, y);
            if (p.r + p.g + p.b < 6) continue;
            (p.r == p.g && p.g == p.b) ? ++grey : ++coloured;
        }
    }
    EXPECT_GT(grey, 500);  // the surface is drawn, lit and untextured
    EXPECT_EQ(coloured, 0);

    // With both slots filled, both units are switched off again and unit 0 is left active.
    gl::glActiveTextureARB(GL_TEXTURE1_ARB);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    state.settings = SurfaceSettings{SurfaceShape::CubeBlobs,  0, SurfaceTexture::Circles1, 3,
                                     SurfaceTexture::Circles2, 3}
                         .pack();
    effect.render(state);
    EXPECT_EQ(activeUnit(), GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    gl::glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);  // set up by mode 3 for the draw
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, GL_ADD);
    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
}

TEST_F(SurfaceEffectTest, NoSurfaceIndexDrawsNothingButTearsDown) {
    InFolder here(pictureFolder());
    ASSERT_TRUE(here.ok);
    testing::internal::CaptureStderr();
    SurfaceEffect effect(0, noise, workspace);
    (void)testing::internal::GetCapturedStderr();
    beginFrame();
    EffectState state;
    state.settings = SurfaceSettings{static_cast<SurfaceShape>(9), 0, SurfaceTexture::Circles1, 3,
                                     SurfaceTexture::Circles2,     3}
                         .pack();  // surface 9 does not exist
    effect.render(state);
    context.grab();
    for (int y = 0; y < context.height(); y += 7) {
        for (int x = 0; x < context.width(); x += 7) ASSERT_EQ(context.pixel(x, y), (Rgb{0, 0, 0}));
    }
    EXPECT_EQ(activeUnit(), GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

}  // namespace
