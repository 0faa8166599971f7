/*
 * Checks an effect that draws trails along random orbits, from its recipe numbers to the pixels.
 * The recipe tests make no GL context: they build an effect from a recipe and a Random, then
 * compare orbits, placement and generator state with values worked out by hand. The drawing tests
 * share a fixture that sets up a context and a camera before each test, and judge a render by the
 * pixels read back, the GL error and the matrix stack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/simple/OrbitTrailsEffect.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "math/Random.h"
#include "support/GlTestContext.h"

using namespace quorvane;

namespace {

// The scratch array the piece shares between its trail effects.
std::vector<Vec3> trailScratch() {
    return std::vector<Vec3>(static_cast<std::size_t>(OrbitTrailsEffect::trailPointCapacity));
}

}  // namespace

TEST(OrbitTrailsRecipes, CountsShapesAndDraws) {
    // Expected results for one recipe number. orbits times drawsPerOrbit is the number of random
    // draws the constructor must take: 20 * 5 = 100 for recipe 0, 400 * 7 = 2800 for recipe 1,
    // none for the unknown recipes 3 and -1.
    struct Case {
        int recipe;
        int orbits;
        int drawsPerOrbit;
        float step;
        int points;
        float tx, ty, tz;
    };
    for (const Case& c :
         {Case{0, 20, 5, 0.04f, 16, 50, 50, 150}, Case{1, 400, 7, 0.04f, 5, 50, 50, 25},
          Case{2, 2000, 7, 0.02f, 5, 50, 50, 120}, Case{3, 0, 0, 0.0f, 0, 0, 0, 0},
          Case{-1, 0, 0, 0.0f, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.recipe);
        Random random;
        OrbitTrailsEffect effect(c.recipe, random, {});
        EXPECT_EQ(effect.getOrbits().count(), c.orbits);
        EXPECT_EQ(effect.getStep(), c.step);
        EXPECT_EQ(effect.getPointsPerTrail(), c.points);
        EXPECT_EQ(effect.getPlacement()[12], c.tx);
        EXPECT_EQ(effect.getPlacement()[13], c.ty);
        EXPECT_EQ(effect.getPlacement()[14], c.tz);
        // Exactly the draws of the recipe were taken from the generator.
        Random expected;
        for (int i = 0; i < c.orbits * c.drawsPerOrbit; ++i) expected.next();
        EXPECT_EQ(random.getState(), expected.getState());
    }
}

// The generator's first draws from state 1 are 41, 18467, 6334, 26500, 19169, 15724, 11478.
TEST(OrbitTrailsRecipes, FirstOrbitFromAKnownGeneratorState) {
    Random random;
    // The record is copied out, since the effect is a temporary that ends with this statement. The
    // five draws give radius, speed, phase, zPhase and zFrequency in that order; zAmplitude is
    // fixed. The phase is a part of a full turn: 6334 / 32767 * 2 pi = 1.21457.
    const OrbitRecord o0 = OrbitTrailsEffect(0, random, {}).getOrbits().orbit(0);
    EXPECT_NEAR(o0.radius, 70.025025f, 1e-4);
    EXPECT_NEAR(o0.speed, 2.4560741f, 1e-5);
    EXPECT_NEAR(o0.phase, 1.2145664f, 1e-5);
    EXPECT_EQ(o0.zAmplitude, 150.0f);
    EXPECT_NEAR(o0.zPhase, 25.407332f, 1e-4);
    EXPECT_NEAR(o0.zFrequency, 7.3514438f, 1e-5);

    // Recipes 1 and 2 draw the sign of the speed right after its size (6334 gives minus).
    random.setState(1);
    // The state was set back because the effect above moved the generator on by 100 draws. With
    // the sign taking the third draw, the phase comes from the fourth: 26500 / 32767 * 2 pi =
    // 5.08147.
    const OrbitRecord o1 = OrbitTrailsEffect(1, random, {}).getOrbits().orbit(0);
    EXPECT_NEAR(o1.radius, 90.100101f, 1e-4);
    EXPECT_NEAR(o1.speed, -2.4560741f, 1e-5);
    EXPECT_NEAR(o1.phase, 5.0814664f, 1e-5);
    EXPECT_NEAR(o1.zAmplitude, 6.8007446f, 1e-4);
    EXPECT_NEAR(o1.zPhase, 15.075656f, 1e-4);
    EXPECT_NEAR(o1.zFrequency, 4.4018922f, 1e-5);

    random.setState(1);
    const OrbitRecord o2 = OrbitTrailsEffect(2, random, {}).getOrbits().orbit(0);
    // 6.1037019e-05 is 2 / 32767, so the radius spans 0 to 200; the line below subtracts 1 to
    // centre its range on zero, from -150 to 150.
    EXPECT_NEAR(o2.radius, 41 * 6.1037019e-05f * 100.0f, 1e-5);
    EXPECT_NEAR(o2.zAmplitude, (19169 * 6.1037019e-05f - 1.0f) * 150.0f, 1e-3);
    EXPECT_NEAR(o2.zFrequency, 11478 * 3.0518509e-05f * M_PI, 1e-5);
}

TEST(OrbitTrailsRecipes, EvaluateWalksTheOrbit) {
    Random random;
    const OrbitTrailsEffect effect(0, random, {});
    const OrbitRecord& o = effect.getOrbits().orbit(0);
    Vec3 points[3];
    effect.getOrbits().evaluate(0, 0.5f, 3, 0.25f, points);
    for (int k = 0; k < 3; ++k) {
        const float t = 0.5f + 0.25f * static_cast<float>(k);
        EXPECT_NEAR(points[k].x, std::cos(t * o.speed + o.phase) * o.radius, 1e-3);
        EXPECT_NEAR(points[k].y, std::sin(t * o.speed + o.phase) * o.radius, 1e-3);
        EXPECT_NEAR(points[k].z, std::sin(t * o.zFrequency + o.zPhase) * o.zAmplitude, 1e-3);
        // A circle about the z axis.
        EXPECT_NEAR(std::hypot(points[k].x, points[k].y), o.radius, 1e-3);
    }
}

// Gives each test its own camera and frame. The view is 400 by 300 units over 200 by 150 pixels,
// so a pixel covers two units.
class OrbitTrailsDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        QUORVANE_REQUIRE_GL(gl);
        beginFrame();
        // A camera looking down at the orbits' centre from above.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-200, 200, -150, 150, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Cancels the x and y of 50 in the recipes' placement, so the orbits are centred in the
        // view.
        glTranslatef(-50, -50, 0);
    }

    // Lit pixels and the largest channel values over the frame.
    int litPixels(test::Rgb& brightest) {
        // Grabbed here, after the drawing, because pixel() reads the grabbed frame. The three
        // maxima may come from different pixels.
        gl.grab();
        int lit = 0;
        brightest = {0, 0, 0};
        for (int y = 0; y < gl.height(); ++y) {
            for (int x = 0; x < gl.width(); ++x) {
                const test::Rgb p = gl.pixel(x, y);
                if (p.r + p.g + p.b > 0) ++lit;
                brightest.r = std::max(brightest.r, p.r);
                brightest.g = std::max(brightest.g, p.g);
                brightest.b = std::max(brightest.b, p.b);
            }
        }
        return lit;
    }

    test::GlTestContext gl{200, 150};
    std::vector<Vec3> trailPoints = trailScratch();
};

TEST_F(OrbitTrailsDrawing, ColourModesZeroAndOneDrawTrails) {
    Random random;
    OrbitTrailsEffect effect(1, random, trailPoints);
    for (TrailColorMode mode : {TrailColorMode::Solid, TrailColorMode::Ramp}) {
        SCOPED_TRACE(static_cast<int>(mode));
        gl.clear();
        EffectState s;
        s.settings = OrbitTrailsSettings{{255, 0, 0}, mode}.pack();
        s.value = 0.3;
        effect.render(s);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        test::Rgb brightest;
        EXPECT_GT(litPixels(brightest), 100);
        EXPECT_GT(brightest.r, 100);
        EXPECT_EQ(brightest.g, 0);
        EXPECT_EQ(brightest.b, 0);
    }
}

TEST_F(OrbitTrailsDrawing, OtherColourModesDrawNothingButKeepTheMatrixBalanced) {
    Random random;
    OrbitTrailsEffect effect(2, random, trailPoints);
    GLfloat before[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    gl.clear();
    EffectState s;
    // A mode value other than the two drawn above: render still sets its state, pushes and pops,
    // but draws no trail.
    s.settings = OrbitTrailsSettings{{255, 255, 255}, static_cast<TrailColorMode>(2)}.pack();
    s.value = 0.1;
    effect.render(s);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLfloat after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]);
    // The state of the start and the end is still set.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    test::Rgb brightest;
    EXPECT_EQ(litPixels(brightest), 0);

    // The push is real: with the stack full it overflows, and the pop then takes our own entry.
    GLint maxDepth = 0;
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maxDepth);
    // Depth counts the entry in use, so from depth 1 and a maximum of 32 this takes 31 pushes.
    for (GLint d = depthBefore; d < maxDepth; ++d) glPushMatrix();
    // Clears older errors, so the overflow read below can only come from render.
    while (glGetError() != GL_NO_ERROR) {
    }
    effect.render(s);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_OVERFLOW));
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    // The failed push added nothing but the pop still removes one: 32 becomes 31.
    EXPECT_EQ(depthAfter, maxDepth - 1);
}

TEST_F(OrbitTrailsDrawing, UnknownRecipeDrawsNothing) {
    Random random;
    // The scratch array is given, so the black frame is due to the recipe having no orbits.
    OrbitTrailsEffect effect(7, random, trailPoints);
    gl.clear();
    EffectState s;
    s.settings = OrbitTrailsSettings{{255, 255, 255}, TrailColorMode::Ramp}.pack();
    effect.render(s);
    test::Rgb brightest;
    EXPECT_EQ(litPixels(brightest), 0);
}

TEST_F(OrbitTrailsDrawing, WithoutScratchArrayNothingIsDrawn) {
    Random random;
    OrbitTrailsEffect effect(1, random, {});
    gl.clear();
    EffectState s;
    s.settings = OrbitTrailsSettings{{255, 255, 255}, TrailColorMode::Solid}.pack();
    // With a scratch array the same recipe, mode and value light over 100 pixels in the first
    // drawing test.
    s.value = 0.3;
    effect.render(s);
    test::Rgb brightest;
    EXPECT_EQ(litPixels(brightest), 0);
}
