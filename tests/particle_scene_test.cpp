/*
 * Checks how a particle scene turns positions into pixels in its drawing styles, and how its
 * settings and build argument are read. Most tests place particles by hand, call one drawing
 * method on a shared GL context, grab the frame, then look at pixels and the count of drawn quads.
 * Streaks need two renders: screen positions are kept in two buffers and flip decides which is the
 * earlier one, so tests that call the drawing methods directly toggle it between frames. The last
 * tests build real systems and the texture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "effects/particle/ParticleProjection.h"
#include "effects/particle/ParticleSceneEffect.h"
#include "effects/particle/ParticleTexture.h"
#include "gl/GlApi.h"
#include "image/Image.h"
#include "math/Random.h"
#include "support/GlTestContext.h"

using namespace quorvane;
using quorvane::test::GlTestContext;
using Pixel = quorvane::test::Rgb;

namespace {

// Particles that stay where the test puts them.
class FixedSystem final : public ParticleSystem {
  public:
    explicit FixedSystem(std::initializer_list<Vec3> at)
        : ParticleSystem(static_cast<int>(at.size())) {
        int i = 0;
        for (const Vec3& p : at) particles[i++].position = p;
    }
    // Only counts, so a test can tell whether a call stepped the simulation while the positions
    // stay put.
    void update(float, float, std::int32_t, std::int32_t) override { ++updates; }
    void seed() override {}
    int updates = 0;
};

// GL's -1 to 1 spans 400 pixels, so 0.01 in the tests' coordinates is 2 pixels.
constexpr int viewSize = 400;

// The context and the texture are made once for the suite; before each test the frame is cleared
// and the camera reset, so tests don't see each other's drawing.
class ParticleSceneTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        context = new GlTestContext(viewSize, viewSize);
        // The texture needs a current context. If there is none, sheet stays null and SetUp fails
        // each test with the context's error.
        if (context->ok()) sheet = buildParticleTexture().release();
    }
    static void TearDownTestSuite() {
        delete sheet;
        sheet = nullptr;
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        ASSERT_NE(sheet, nullptr);
        context->clear();
        identityCamera();
    }
    // With both matrices the identity, particle positions are screen positions from -1 to 1.
    // Modelview stays the current matrix mode, so a test's glRotatef acts on the camera.
    static void identityCamera() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    static std::unique_ptr<ParticleSceneEffect> scene(std::initializer_list<Vec3> at, Pixel c) {
        auto e =
            std::make_unique<ParticleSceneEffect>(std::make_unique<FixedSystem>(at), 26, sheet);
        // Set by hand because these tests call the drawing methods directly, without render, which
        // takes the colour from the settings.
        e->color[0] = static_cast<std::uint8_t>(c.r);
        e->color[1] = static_cast<std::uint8_t>(c.g);
        e->color[2] = static_cast<std::uint8_t>(c.b);
        return e;
    }
    static Pixel at(float x, float y) { return context->pixelAtNdc(x, y); }
    static bool black(const Pixel& p) { return p.r == 0 && p.g == 0 && p.b == 0; }
    static bool frameBlack() {
        // Every second pixel each way is enough: a lit patch of 2 by 2 pixels always contains one
        // with both coordinates even.
        for (int y = 0; y < viewSize; y += 2) {
            for (int x = 0; x < viewSize; x += 2) {
                if (!black(context->pixel(x, y))) return false;
            }
        }
        return true;
    }

    // Everything farther than margin pixels from the middle is black.
    static bool frameBlackOutside(int margin) {
        for (int y = 0; y < viewSize; ++y) {
            for (int x = 0; x < viewSize; ++x) {
                if (std::abs(x - viewSize / 2) < margin && std::abs(y - viewSize / 2) < margin)
                    continue;
                if (!black(context->pixel(x, y))) return false;
            }
        }
        return true;
    }

    static inline GlTestContext* context = nullptr;
    static inline Texture* sheet = nullptr;
};

void expectNear(const Pixel& got, const Pixel& want, int tolerance) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

}  // namespace

TEST_F(ParticleSceneTest, BarsAreThinUprightAndAddUp) {
    auto e = scene({{0, 0, 0}, {0, 0, 0}, {0.5f, 0, 0}}, {100, 50, 20});
    e->drawBars({});
    context->grab();
    EXPECT_EQ(e->drawnQuads, 3);
    // Two bars on the same spot add: 100 + 100 = 200, 50 + 50 = 100, 20 + 20 = 40. The next line
    // reads a single bar.
    EXPECT_EQ(at(0, 0), (Pixel{200, 100, 40}));
    EXPECT_EQ(at(0.5f, 0.04f), (Pixel{100, 50, 20}));
    EXPECT_TRUE(black(at(0, 0.07f)));
    EXPECT_TRUE(black(at(0.025f, 0)));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(ParticleSceneTest, SpritesShowTheSpotFacingTheCamera) {
    // With the identity camera depth doesn't move a point on screen, so both land in the middle.
    // Red would be 400 and stops at 255; green gives 200, blue 100.
    auto e = scene({{0, 0, 0}, {0, 0, 0.6f}}, {200, 100, 50});
    e->drawSprites({});
    context->grab();
    // Two spots on top of each other; the pixel samples just beside the spot's peak.
    expectNear(at(0, 0), {255, 200, 100}, 10);
    EXPECT_TRUE(black(at(0.06f, 0)));
    EXPECT_TRUE(black(at(0, -0.06f)));
    const Pixel edge = at(0.025f, 0);
    EXPECT_GT(edge.r, 0);
    EXPECT_LT(edge.r, 255);

    // Turned a quarter about y, the camera still sees a square spot.
    context->clear();
    // A quad fixed in the x-y plane would now be edge-on and vanish, so a lit spot shows that the
    // sprite turns with the camera.
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    auto single = scene({{0, 0, 0}}, {200, 100, 50});
    single->drawSprites({});
    context->grab();
    expectNear(at(0, 0), {200, 100, 50}, 10);
    EXPECT_TRUE(black(at(0.06f, 0)));
}

TEST_F(ParticleSceneTest, StreaksDrawNothingOnARowsFirstRenderButFillBothBuffers) {
    auto e = scene({{0.2f, 0.1f, 0.3f}, {-0.4f, 0.5f, 0.0f}}, {255, 255, 255});
    EffectState first;
    first.frameCount = 0;
    e->drawStreaks(first);
    context->grab();
    EXPECT_EQ(e->drawnQuads, 0);
    EXPECT_TRUE(frameBlack());
    // Both buffers hold the same start, so whichever one flip makes the earlier, the next render
    // finds a position to draw from.
    for (int b = 0; b < 2; ++b) {
        EXPECT_FLOAT_EQ(e->screenBuffers[b][0].x, 0.2f);
        EXPECT_FLOAT_EQ(e->screenBuffers[b][0].y, 0.1f);
        EXPECT_FLOAT_EQ(e->screenBuffers[b][0].z, 0.3f);
        EXPECT_FLOAT_EQ(e->screenBuffers[b][1].x, -0.4f);
    }
    // The streak styles leave the modelview matrix as the identity and restore the projection.
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(ParticleSceneTest, GradedStreaksDrawSquaresOnTheFirstRenderButNotAtTheFarPlane) {
    // With the identity camera z = 1 is the far plane: the second particle lies on it and the
    // third beyond, so only the first is drawn.
    auto e = scene({{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 1.0f}, {-0.5f, -0.5f, 1.5f}}, {100, 60, 20});
    EffectState first;
    first.frameCount = 0;
    e->drawGradedStreaks(first);
    context->grab();
    EXPECT_EQ(e->drawnQuads, 1);
    // Still: band 0's spot at about 1.1 times the colour, a square of side 2r = 0.3.
    expectNear(at(0, 0), {110, 66, 22}, 3);
    EXPECT_FALSE(black(at(0.0f, 0.1f)));
    // r is 0.15, so 0.1 is inside the square and 0.16 just outside.
    EXPECT_FALSE(black(at(0.1f, 0.0f)));
    EXPECT_TRUE(black(at(0.16f, 0.0f)));
    EXPECT_TRUE(black(at(0.5f, 0.5f)));
    EXPECT_TRUE(black(at(-0.5f, -0.5f)));
    // Not drawn, but remembered.
    EXPECT_FLOAT_EQ(e->nextScreen()[1].x, 0.5f);
    EXPECT_FLOAT_EQ(e->nextScreen()[2].z, 1.5f);
}

TEST_F(ParticleSceneTest, ALongScreenMotionIsCutToAnEighth) {
    auto e = scene({{-0.8f, 0.0f, 0.0f}}, {255, 255, 255});
    EffectState s;
    s.frameCount = 0;
    e->drawStreaks(s);
    // Makes the buffer just written the earlier one for the next draw.
    e->flip = !e->flip;
    identityCamera();
    e->system->particles[0].position = Vec3(0.5f, 0.0f, 0.0f);
    s.frameCount = 1;
    context->clear();
    e->drawStreaks(s);
    context->grab();
    ASSERT_EQ(e->drawnQuads, 1);
    // The quad runs from 0.25 - r to 0.5 + r (r = 0.16) with the spot stretched over it.
    EXPECT_GT(at(0.375f, 0.0f).r, 200);
    // The move is 1.3 long, but the tail is held 0.25 behind the head. The quad's ends are 0.25 -
    // 0.16 = 0.09 and 0.5 + 0.16 = 0.66, so 0.07 and 0.7 lie just outside.
    EXPECT_TRUE(black(at(0.07f, 0.0f)));
    EXPECT_TRUE(black(at(0.0f, 0.0f)));
    EXPECT_TRUE(black(at(-0.5f, 0.0f)));
    EXPECT_TRUE(black(at(0.7f, 0.0f)));
}

TEST_F(ParticleSceneTest, GradedStreaksDimAndStretchWithTheMotion) {
    auto e = scene({{0.0f, 0.0f, 0.0f}}, {200, 200, 200});
    EffectState s;
    s.frameCount = 0;
    e->drawGradedStreaks(s);
    e->flip = !e->flip;
    identityCamera();
    e->system->particles[0].position = Vec3(0.05f, 0.0f, 0.0f);
    s.frameCount = 1;
    context->clear();
    e->drawGradedStreaks(s);
    context->grab();
    ASSERT_EQ(e->drawnQuads, 1);
    // L = 0.05: f = 0.7, band 6, a capsule from the tail (-0.05) to the head (0.05).
    const Pixel middle = at(0.0f, 0.0f);
    // 200 * 0.7 = 140. The point at -0.12 is past the tail but still within the capsule's end.
    EXPECT_NEAR(middle.r, 140, 4);
    EXPECT_FALSE(black(at(-0.12f, 0.0f)));
    EXPECT_TRUE(black(at(-0.25f, 0.0f)));
}

TEST_F(ParticleSceneTest, AParticleInTheCameraPlaneIsLeftOut) {
    glMatrixMode(GL_PROJECTION);
    // Multiplies the identity left by SetUp. W becomes minus the eye z: 0 for the first particle,
    // 0.06 for the second, just past the near plane at 0.05.
    gluPerspective(90.0, 1.0, 0.05, 100.0);
    glMatrixMode(GL_MODELVIEW);
    // Eye depth 0 gives clip W = 0.
    auto e = scene({{0.3f, 0.2f, 0.0f}, {0.0f, 0.0f, -0.06f}}, {100, 100, 100});
    EffectState first;
    first.frameCount = 0;
    e->drawGradedStreaks(first);
    context->grab();
    EXPECT_EQ(e->drawnQuads, 1);
    for (int b = 0; b < 2; ++b) {
        const Vec4& p = e->screenBuffers[b][0];
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // A depth of 1, the far plane, keeps the particle from being drawn; dividing by W = 0
        // would have stored infinities or NaN for the next streak to start from.
        EXPECT_EQ(p.z, 1.0f);
    }
    expectNear(at(0, 0), {110, 110, 110}, 3);
    EXPECT_TRUE(black(at(0.8f, 0.8f)));
}

// The streaks are worked out four particles at a time, and one at a time for the rest: a
// scene of eight particles (two groups of four) draws what eight scenes of one draw, and keeps
// the same screen positions, in cases from the table: ordinary motion, motion cut to an eighth,
// none, at the far plane now or before, in the camera's plane (W = 0), not a number.
TEST_F(ParticleSceneTest, FourAtATimeDrawsWhatOneAtATimeDraws) {
    const float nan = std::nanf("");
    struct Case {
        Vec3 before, now;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, -1.0f}, {0.05f, 0.02f, -1.0f}},
        {{-0.8f, 0.1f, -1.0f}, {0.5f, 0.0f, -1.2f}},
        {{0.3f, 0.3f, -2.0f}, {0.3f, 0.3f, -2.0f}},
        {{0.1f, -0.3f, -1.0f}, {0.1f, -0.3f, -100.0f}},
        {{0.2f, 0.2f, -500.0f}, {0.2f, 0.25f, -1.5f}},
        {{0.3f, 0.2f, 0.0f}, {-0.3f, 0.1f, -1.0f}},
        {{-0.2f, -0.2f, -1.0f}, {nan, 0.0f, -1.0f}},
        {{0.4f, -0.1f, -3.0f}, {0.35f, -0.12f, -2.5f}},
    };
    const auto camera = [] {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(90.0, 1.0, 0.05, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    };
    // Two renders of `e` (the first keeps the screen positions the second starts from).
    const auto play = [&](ParticleSceneEffect& e, std::size_t first, bool graded) {
        EffectState s;
        for (int frame = 0; frame < 2; ++frame) {
            for (std::size_t i = 0; i < e.system->particles.size(); ++i) {
                const Case& c = cases[first + i];
                e.system->particles[i].position = frame == 0 ? c.before : c.now;
            }
            s.frameCount = frame;
            camera();
            graded ? e.drawGradedStreaks(s) : e.drawStreaks(s);
            e.flip = !e.flip;
        }
    };
    for (const bool graded : {false, true}) {
        SCOPED_TRACE(graded ? "graded" : "plain");
        auto together = scene({{}, {}, {}, {}, {}, {}, {}, {}}, {40, 30, 20});
        context->clear();
        play(*together, 0, graded);
        context->grab();
        std::vector<Pixel> picture;
        for (int y = 0; y < viewSize; ++y)
            for (int x = 0; x < viewSize; ++x) picture.push_back(context->pixel(x, y));

        // Cleared once: the eight single scenes pile up in one frame, to be compared with the
        // picture of the group.
        context->clear();
        int quads = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            auto alone = scene({{}}, {40, 30, 20});
            play(*alone, i, graded);
            quads += alone->drawnQuads;
            const Vec4& a = together->previousScreen()[i];
            const Vec4& b = alone->previousScreen()[0];
            // Compared as bytes, because a NaN never equals itself under == and 0.0 would pass for
            // -0.0.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "particle " << i;
        }
        context->grab();
        EXPECT_EQ(together->drawnQuads, quads);
        // Guards against two empty pictures agreeing.
        EXPECT_GE(quads, 4);
        long differing = 0;
        for (int y = 0, k = 0; y < viewSize; ++y)
            for (int x = 0; x < viewSize; ++x, ++k) differing += context->pixel(x, y) != picture[k];
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(ParticleSceneTest, RenderDrawsWithoutSteppingAndLeavesTheStateBehind) {
    auto fixed = std::make_unique<FixedSystem>(std::initializer_list<Vec3>{{0, 0, 0}});
    // Kept before the move: the effect owns the system from here on, but the object stays where it
    // is, so the pointer holds as long as e lives.
    FixedSystem* system = fixed.get();
    ParticleSceneEffect e(std::move(fixed), 26, sheet);
    EffectState s;
    s.time = 1.0;
    s.previousTime = 0.5;
    s.value = 2.0;
    s.settings =
        ParticleSceneSettings{SceneCameraPath::Orbit, DrawMode::Bars, {0xFF, 0x80, 0x40}}.pack();
    e.render(s);
    context->grab();
    // The orbit camera looks at the origin: the bar is seen in the middle, in its colour.
    int lit = 0;
    // A window of 40 by 40 pixels about the middle; each lit pixel must have the settings' colour
    // exactly, 0x80 = 128 and 0x40 = 64.
    for (int y = viewSize / 2 - 20; y < viewSize / 2 + 20; ++y) {
        for (int x = viewSize / 2 - 20; x < viewSize / 2 + 20; ++x) {
            const Pixel p = context->pixel(x, y);
            if (black(p)) continue;
            ++lit;
            EXPECT_EQ(p, (Pixel{255, 128, 64}));
        }
    }
    EXPECT_GT(lit, 2);
    EXPECT_TRUE(frameBlackOutside(20));
    // Only the sequencer's grid moves the simulation on.
    EXPECT_EQ(system->updates, 0);
    e.step(s, 60);
    EXPECT_EQ(system->updates, 1);
    EXPECT_EQ(e.lastStep, 60);
    EXPECT_TRUE(e.flip);
    EXPECT_EQ(e.drawMode, DrawMode::Bars);
    EXPECT_EQ(e.color[0], 0xFF);
    EXPECT_EQ(e.color[1], 0x80);
    EXPECT_EQ(e.color[2], 0x40);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // Sprites and bars keep the camera in the modelview matrix.
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_NE(m[0], 1.0f);

    // The first render of streaks draws nothing.
    s.settings =
        ParticleSceneSettings{SceneCameraPath::Inside, DrawMode::Streaks, {255, 255, 255}}.pack();
    context->clear();
    e.render(s);
    context->grab();
    EXPECT_FALSE(e.flip);
    EXPECT_EQ(e.drawnQuads, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[0], 1.0f);
}

// The words carry the path in the top hex digit and the style in the next. 4 and F as a path give
// Orbit; 4 and F as a style give Sprites, whatever the path digit beside them.
TEST(ParticleSceneSettingsTest, UnknownPathsAndStylesFallBack) {
    EXPECT_EQ(ParticleSceneEffect::cameraPathOf(0x10000000u), SceneCameraPath::Front);
    EXPECT_EQ(ParticleSceneEffect::cameraPathOf(0x30000000u), SceneCameraPath::InsideTilted);
    EXPECT_EQ(ParticleSceneEffect::cameraPathOf(0x40000000u), SceneCameraPath::Orbit);
    EXPECT_EQ(ParticleSceneEffect::cameraPathOf(0xF3000000u), SceneCameraPath::Orbit);
    EXPECT_EQ(ParticleSceneEffect::drawModeOf(0x02000000u), DrawMode::GradedStreaks);
    EXPECT_EQ(ParticleSceneEffect::drawModeOf(0x04000000u), DrawMode::Sprites);
    EXPECT_EQ(ParticleSceneEffect::drawModeOf(0x3F000000u), DrawMode::Sprites);
}

// Arguments 1 to 4 pick a system of their own; 0, 5 and 255 end at the quadrupole.
TEST(ParticleSceneBuildTest, TheArgumentPicksTheSystemAndTheWarmUp) {
    struct Case {
        int argument;
        int count;
        int timeScale;
        bool quadrupole;
    };
    const Case cases[] = {{1, 20000, 26, false}, {2, 10000, 26, false}, {3, 20000, 30, false},
                          {4, 5000, 26, false},  {0, 20000, 26, true},  {5, 20000, 26, true},
                          {255, 20000, 26, true}};
    for (const Case& c : cases) {
        ParticleSceneEffect e(c.argument, nullptr);
        EXPECT_EQ(e.system->count, c.count) << c.argument;
        EXPECT_EQ(e.timeScale, c.timeScale) << c.argument;
        EXPECT_EQ(dynamic_cast<QuadrupoleSystem*>(e.system.get()) != nullptr, c.quadrupole);
        EXPECT_EQ(e.screenBuffers[0].size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(e.screenBuffers[1][c.count - 1].w, 1.0f);
        EXPECT_EQ(e.screenBuffers[1][c.count - 1].x, 0.0f);
    }
    // The temporary effect lives until the end of the full expression, so the pointer is still
    // valid for the comparison.
    EXPECT_NE(dynamic_cast<StreamSystem*>(ParticleSceneEffect(2, nullptr).system.get()), nullptr);
    EXPECT_NE(dynamic_cast<DuffingSystem*>(ParticleSceneEffect(3, nullptr).system.get()), nullptr);
    EXPECT_NE(dynamic_cast<NarrowStreamSystem*>(ParticleSceneEffect(4, nullptr).system.get()),
              nullptr);
    EXPECT_NE(dynamic_cast<DipoleSystem*>(ParticleSceneEffect(1, nullptr).system.get()), nullptr);

    // 16384 = 64 warm-up steps of a quadrupole system.
    sharedRandom().setState(77);
    // 16384 = 64 * 256, so its low byte is 0, which picks the quadrupole as in the table.
    ParticleSceneEffect warm(16384, nullptr);
    const std::uint32_t afterWarmUp = sharedRandom().getState();
    sharedRandom().setState(77);
    // The state is set back before the reference is built, so that any draws in its constructor
    // and its updates repeat those of warm.
    QuadrupoleSystem reference;
    for (int i = 0; i < 64; ++i) reference.update(0.0f, 1.0f, 0, reference.count - 1);
    EXPECT_EQ(sharedRandom().getState(), afterWarmUp);
    for (int i = 0; i < reference.count; i += 997) {
        EXPECT_EQ(warm.system->particles[i].position.x, reference.particles[i].position.x);
        EXPECT_EQ(warm.system->particles[i].aux.z, reference.particles[i].aux.z);
    }
}

TEST(ParticleTextureTest, OwnsTheGeneratedSheet) {
    GlTestContext context(64, 64);
    ASSERT_TRUE(context.ok()) << context.error();
    // Declared after the context, so it is destroyed first, while the context still exists.
    const std::unique_ptr<Texture> built = buildParticleTexture();
    ASSERT_NE(built, nullptr);
    EXPECT_NE(built->glName, 0u);
    EXPECT_EQ(built->desc.width, 256);
    EXPECT_EQ(built->desc.height, 256);
    EXPECT_EQ(built->desc.pixelType, RgbaGenerated);
    ASSERT_EQ(built->desc.data.size(), 256u * 256u * 4u);
    // Band 0's spot: bright near its centre (row 7, column 6), black beside it.
    EXPECT_GT(built->desc.data[(7 * 256 + 6) * 4], 200);
    // Four bytes a pixel, rows of 256: this is the red byte at (7 * 256 + 20) * 4 = 7248, 14
    // pixels right of the one checked above.
    EXPECT_EQ(built->desc.data[(7 * 256 + 20) * 4], 0);
}
