/*
 * Tests the contour slices from the bottom up: the field's values, the grid sampled from it, the
 * line segments of a single cell, and at last the pixels that a rendered effect leaves in a frame.
 * The sign of the field ties the steps together, since a segment end lies where an edge passes
 * from an inside corner to an outside one. Only the drawing tests use the fixture with its GL
 * context. The last test starts the built test program again as a child process to see how those
 * drawing tests behave when no context can be made.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "effects/simple/ContourSlicesEffect.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "support/GlTestContext.h"
#include "support/Process.h"

using namespace quorvane;

// The field is zero or more inside the shape and negative outside. Along the x axis it changes
// sign between -0.3 and -0.2, and again between 1 and 1.6.
TEST(ContourField, SphereAndCylinderAtAngleZero) {
    // The sphere centre is at (1, 0, 0); the x axis from -0.2 to 1 is inside.
    EXPECT_NEAR(contourField(-0.2f, 0, 0, 0), 0.002f, 1e-9);
    EXPECT_GE(contourField(-0.2f, 0, 0, 0), 0.0f);
    EXPECT_NEAR(contourField(-0.3f, 0, 0, 0), -0.00016f, 1e-8);
    for (float x : {-0.1f, 0.0f, 0.3f, 0.6f, 1.0f}) EXPECT_GE(contourField(x, 0, 0, 0), 0.0f) << x;
    EXPECT_LT(contourField(1.6f, 0, 0, 0), 0.0f);
}

// The three counts travel to the constructor packed in one int. The points cover a single slice,
// 32 x 32 = 1024 of them, and sliceZ gives the depth of each slice separately.
TEST(ContourGrid, ArgumentSizesTheGrid) {
    ContourSlicesEffect effect(ContourSlicesGrid{.columns = 32, .rows = 32, .slices = 16}.pack());
    ASSERT_TRUE(effect.usable());
    EXPECT_EQ(effect.getNx(), 32);
    EXPECT_EQ(effect.getNy(), 32);
    EXPECT_EQ(effect.getNz(), 16);
    const auto& points = effect.getGridPoints();
    ASSERT_EQ(points.size(), 32u * 32u);
    EXPECT_FLOAT_EQ(points.front().x, -1.0f);
    EXPECT_FLOAT_EQ(points.front().y, -1.0f);
    EXPECT_FLOAT_EQ(points.back().x, 1.0f);
    EXPECT_FLOAT_EQ(points.back().y, 1.0f);
    // 32 points from -1 to 1 leave 31 gaps, hence 2/31 and not 2/32. Neighbours in the array
    // differ in x, so x runs fastest.
    EXPECT_NEAR(points[1].x - points[0].x, 2.0f / 31.0f, 1e-6);
    EXPECT_FLOAT_EQ(effect.sliceZ(0), -1.0f);
    EXPECT_FLOAT_EQ(effect.sliceZ(15), 1.0f);
}

// Corners of a unit cell: 0 = (0, 0), 1 = (0, 1), 2 = (1, 1), 3 = (1, 0); inside corners hold
// +1 and outside ones -1, so every crossing is an edge's midpoint.
TEST(ContourCells, AllSixteenCases) {
    using Segment = std::array<float, 4>;
    // The index is a mask with bit k set when corner k is inside. In case 3 corners 0 and 1 are
    // inside, so the top edge is crossed at (0.5, 1) and the bottom one at (0.5, 0). The numbers
    // are compared one by one, so a segment with its ends swapped fails although it is the same
    // line.
    const std::vector<std::vector<Segment>> expected = {
        {},                                        // 0: none inside
        {{0, 0.5f, 0.5f, 0}},                      // 1: corner 0
        {{0.5f, 1, 0, 0.5f}},                      // 2: corner 1
        {{0.5f, 1, 0.5f, 0}},                      // 3: corners 0, 1
        {{1, 0.5f, 0.5f, 1}},                      // 4: corner 2
        {{0, 0.5f, 0.5f, 0}, {0.5f, 1, 1, 0.5f}},  // 5: corners 0 and 2, kept apart
        {{1, 0.5f, 0, 0.5f}},                      // 6: corners 1, 2
        {{0.5f, 0, 1, 0.5f}},                      // 7: all but 3
        {{0.5f, 0, 1, 0.5f}},                      // 8: corner 3
        {{0, 0.5f, 1, 0.5f}},                      // 9: corners 3, 0
        {{0.5f, 1, 0, 0.5f}, {1, 0.5f, 0.5f, 0}},  // 10: corners 1 and 3, kept apart
        {{1, 0.5f, 0.5f, 1}},                      // 11: all but 2
        {{0.5f, 0, 0.5f, 1}},                      // 12: corners 2, 3
        {{0.5f, 1, 0, 0.5f}},                      // 13: all but 1
        {{0, 0.5f, 0.5f, 0}},                      // 14: all but 0
        {},                                        // 15: all inside
    };
    const float xs[4] = {0, 0, 1, 1};
    const float ys[4] = {0, 1, 1, 0};
    for (int cell = 0; cell < 16; ++cell) {
        SCOPED_TRACE(cell);
        GridPoint corners[4];
        for (int k = 0; k < 4; ++k) {
            // Cell 6 is binary 0110, which puts corners 1 and 2 inside.
            const int inside = (cell >> k) & 1;
            // The inside flag is stored beside the value and must agree with its sign.
            corners[k] = {xs[k], ys[k], inside ? 1.0f : -1.0f, inside};
        }
        // Room for two segments of four floats, the most a cell can give.
        float out[8];
        const int n = cellSegments(corners, out);
        // A fatal check, because the loop below would read past the expected segments if the count
        // were too high.
        ASSERT_EQ(n, static_cast<int>(expected[cell].size()));
        for (int s = 0; s < n; ++s) {
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[4 * s + i], expected[cell][s][i]);
        }
    }
}

// The value falls from 1 to -3 along both edges at corner 0, so zero lies at 1 / (1 + 3) = 0.25:
// at (0, 0.25) on the way to corner 1 and at (0.25, 0) on the way to corner 3.
TEST(ContourCells, CrossingIsInterpolated) {
    // Corner 0 inside with 1, its neighbours outside with -3: a quarter of the way along.
    GridPoint corners[4] = {{0, 0, 1, 1}, {0, 1, -3, 0}, {1, 1, -3, 0}, {1, 0, -3, 0}};
    float out[8];
    ASSERT_EQ(cellSegments(corners, out), 1);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    EXPECT_FLOAT_EQ(out[2], 0.25f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
}

class ContourDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        QUORVANE_REQUIRE_GL(gl);
        beginFrame();
    }
    // Counts the pixels that are not black. The brightest value is kept for each channel on its
    // own, so it need not be the colour of a single pixel: (200, 0, 0) and (0, 0, 90) give (200,
    // 0, 90).
    int lit(test::Rgb& brightest) {
        gl.grab();
        int n = 0;
        brightest = {0, 0, 0};
        for (int y = 0; y < gl.height(); ++y) {
            for (int x = 0; x < gl.width(); ++x) {
                const test::Rgb p = gl.pixel(x, y);
                if (p.r + p.g + p.b > 0) ++n;
                brightest.r = std::max(brightest.r, p.r);
                brightest.g = std::max(brightest.g, p.g);
                brightest.b = std::max(brightest.b, p.b);
            }
        }
        return n;
    }
    // Belongs to the fixture, so it outlives the effects, which are locals of the test bodies.
    test::GlTestContext gl{160, 120};
};

TEST_F(ContourDrawing, BothCamerasDrawTheOutlinesInTheLineColour) {
    ContourSlicesEffect effect(ContourSlicesGrid{.columns = 24, .rows = 24, .slices = 8}.pack());
    for (std::uint8_t camera : {0, 1}) {
        // Cast because a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(camera));
        gl.clear();
        EffectState s;
        s.settings = ContourSlicesSettings{{0, 255, 0}, camera}.pack();
        s.value = 0.7;
        effect.render(s);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        test::Rgb brightest;
        EXPECT_GT(lit(brightest), 50);
        // With pure green lines, a maximum of 0 in red and blue shows that no pixel has another
        // colour mixed in.
        EXPECT_EQ(brightest.r, 0);
        EXPECT_GT(brightest.g, 200);
        EXPECT_EQ(brightest.b, 0);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    }
}

// Points are spaced 2 / (n - 1) apart, which has no value for n = 1. Each dimension is tried alone
// at 1, so a check that forgets one is caught.
TEST_F(ContourDrawing, GridsBelowTwoAreRefusedAndDrawNothing) {
    for (const ContourSlicesGrid grid : {ContourSlicesGrid{0, 0, 0}, ContourSlicesGrid{1, 8, 8},
                                         ContourSlicesGrid{8, 1, 8}, ContourSlicesGrid{8, 8, 1}}) {
        const int argument = grid.pack();
        SCOPED_TRACE(argument);
        ::testing::internal::CaptureStderr();
        ContourSlicesEffect effect(argument);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(effect.usable());
        EXPECT_NE(err.find("refused"), std::string::npos);
        gl.clear();
        EffectState s;
        s.settings = ContourSlicesSettings{{255, 255, 255}, 0}.pack();
        // Rendering a refused effect must be harmless; the white line colour would make any stray
        // line count as lit.
        effect.render(s);
        test::Rgb brightest;
        EXPECT_EQ(lit(brightest), 0);
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        // 1 is what an identity matrix holds here, so the refused effect has left no projection of
        // its own behind.
        EXPECT_EQ(projection[0], 1.0f);
    }
}

// Without a context the drawing tests skip, except under CI, where they fail.
TEST(GlTests, FailUnderCiWhenNoContextCanBeMade) {
    // The filter also keeps this test out of the child, which would otherwise start itself again
    // without end.
    const std::vector<std::string> drawing = {test::buildDir() + "/tests/contour_slices_test",
                                              "--gtest_filter=ContourDrawing.*"};
    // SDL has no video driver called none, so no context can be made. The empty CI hides a value
    // inherited from the surroundings; without it this half would fail on a CI machine.
    const test::ProcessResult here = test::runProcess(drawing, {"SDL_VIDEODRIVER=none", "CI="});
    EXPECT_EQ(here.exitCode, 0) << here.out;
    EXPECT_NE(here.out.find("[  SKIPPED ]"), std::string::npos) << here.out;
    const test::ProcessResult ci = test::runProcess(drawing, {"SDL_VIDEODRIVER=none", "CI=true"});
    EXPECT_EQ(ci.exitCode, 1) << ci.out;
    EXPECT_NE(ci.out.find("(CI is set)"), std::string::npos) << ci.out;
    EXPECT_EQ(ci.out.find("[  SKIPPED ]"), std::string::npos) << ci.out;
}
