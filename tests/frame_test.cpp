/*
 * Checks the OpenGL frame code from its parts up to a whole frame: extension lookup, the 2:1
 * viewport, the projection, the fade and the timeline-driven draw. The string and viewport cases
 * are plain tables of input and expected result. The others open a GlTestContext first, since GL
 * calls need a current context. The picture tests draw, call grab and then read pixels, in that
 * order, so each read sees the latest drawing.
 */
#include "gl/Frame.h"

#include <gtest/gtest.h>

#include "effects/simple/FadeEffect.h"
#include "gl/Extensions.h"
#include "gl/GlApi.h"
#include "gl/Perspective.h"
#include "gl/Viewport.h"
#include "support/GlTestContext.h"
#include "timeline/Sequencer.h"

using namespace quorvane;
using quorvane::test::GlTestContext;
using quorvane::test::Rgb;

TEST(Extensions, WholeWordMatchOnly) {
    struct Case {
        const char* list;
        const char* name;
        bool found;
    };
    // A name counts only when spaces or the ends of the list bound it, so a longer name that
    // starts or ends with it is no match. An empty name, or one with a space in it, is not found
    // even where the text occurs in the list.
    const Case cases[] = {
        {"GL_EXT_texture_env_add GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture GL_EXT_texture_env_add", "GL_ARB_multitexture", true},
        {"GL_A GL_ARB_multitexture GL_B", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture_extra GL_B", "GL_ARB_multitexture", false},
        {"GL_X_GL_ARB_multitexture GL_B", "GL_ARB_multitexture", false},
        {"GL_ARB_multitexture_x GL_X_GL_ARB_multitexture", "GL_ARB_multitexture", false},
        {"GL_fooGL_foo", "GL_foo", false},
        {"GL_A GL_B", "", false},
        {"GL_A GL_B", "GL_A GL_B", false},
        {"", "GL_A", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extensionListContains(c.list, c.name), c.found) << c.list << " / " << c.name;
    }
}

TEST(Extensions, MesaOffersBothAndTheEntryPointsLoad) {
    GlTestContext gl(32, 32);
    ASSERT_TRUE(gl.ok()) << gl.error();
    EXPECT_TRUE(isExtensionSupported("GL_ARB_multitexture"));
    EXPECT_TRUE(isExtensionSupported("GL_EXT_texture_env_add"));
    // The test makes no explicit loading call, so the pointer has to be filled by the context
    // setup or the queries above.
    EXPECT_NE(gl::glActiveTextureARB, nullptr);
}

TEST(Viewport, TheBandKeepsTwoToOneAtEveryShape) {
    struct Case {
        int w, h;
        Viewport vp;
    };
    // The width is the smaller of the window width and twice its height, and the rest is split
    // evenly. For 2560x1080 that is 2160 wide with (2560 - 2160) / 2 = 200 at each side. Halves
    // round down: 803x400 leaves 3 columns, so x is 1, and 801 wide gives a height of 400.
    const Case cases[] = {
        // 4:3: two thirds of the height, as the piece was composed
        {640, 480, {0, 80, 640, 320}},
        {800, 600, {0, 100, 800, 400}},
        {1024, 768, {0, 128, 1024, 512}},
        {320, 240, {0, 40, 320, 160}},
        // wider: bars above and below while 2:1 fits the width, then at the sides
        {1920, 1080, {0, 60, 1920, 960}},
        {1280, 720, {0, 40, 1280, 640}},
        {1000, 500, {0, 0, 1000, 500}},
        {2560, 1080, {200, 0, 2160, 1080}},
        {803, 400, {1, 0, 800, 400}},
        // taller and odd sizes
        {600, 800, {0, 250, 600, 300}},
        {801, 401, {0, 0, 801, 400}},
    };
    for (const Case& c : cases) {
        const Viewport vp = letterboxViewport(c.w, c.h);
        EXPECT_EQ(vp.x, c.vp.x);
        EXPECT_EQ(vp.y, c.vp.y);
        EXPECT_EQ(vp.width, c.vp.width);
        EXPECT_EQ(vp.height, c.vp.height);
    }
}

TEST(Perspective, ShapedLikeTheViewportWithAZeroGuard) {
    GlTestContext gl(64, 48, true);
    ASSERT_TRUE(gl.ok()) << gl.error();
    struct Case {
        int width, height;
        double aspect;
    };
    // A height of zero must give an aspect of 1 rather than a division by zero.
    for (const Case& c : {Case{64, 32, 2.0}, Case{30, 40, 0.75}, Case{64, 0, 1.0}}) {
        glViewport(0, 0, c.width, c.height);
        EXPECT_DOUBLE_EQ(viewportAspect(), c.aspect) << c.width << "x" << c.height;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Leaves a stray translation in the projection, so the values below hold only if the call
        // replaces the matrix instead of multiplying onto it.
        glTranslatef(1.0f, 2.0f, 3.0f);
        loadPerspectiveFromViewport(90.0, 1.0, 3.0);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        float projection[16] = {}, modelview[16] = {};
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        // 90 degrees: cot(45) = 1 on y, divided by the aspect on x; depth from 1 to 3.
        EXPECT_FLOAT_EQ(projection[0], static_cast<float>(1.0 / c.aspect));
        EXPECT_FLOAT_EQ(projection[5], 1.0f);
        // With near 1 and far 3, -(3 + 1) / (3 - 1) = -2 here and -2 * 3 * 1 / (3 - 1) = -3 in
        // element 14.
        EXPECT_FLOAT_EQ(projection[10], -2.0f);
        EXPECT_FLOAT_EQ(projection[14], -3.0f);
        EXPECT_FLOAT_EQ(projection[11], -1.0f);
        // Elements 0, 5, 10 and 15 are the diagonal, so this asks for an identity modelview.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
}

namespace {

// A known picture: red left half, green right half over the whole frame.
void drawKnownPicture() {
    beginFrame();
    glBegin(GL_QUADS);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(-1, -1);
    glVertex2f(0, -1);
    glVertex2f(0, 1);
    glVertex2f(-1, 1);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex2f(0, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(0, 1);
    glEnd();
}

EffectState fadeState(double v) {
    EffectState s;
    s.value = v;
    return s;
}

}  // namespace

TEST(Fade, OneKeepsThePictureZeroBlackensTheViewportOnly) {
    GlTestContext gl(64, 48, true);
    ASSERT_TRUE(gl.ok()) << gl.error();
    FadeEffect fade;

    drawKnownPicture();
    fade.render(fadeState(1.0));
    gl.grab();
    EXPECT_EQ(gl.pixelAtNdc(-0.5f, 0.0f), (Rgb{255, 0, 0}));
    EXPECT_EQ(gl.pixelAtNdc(0.5f, 0.0f), (Rgb{0, 255, 0}));

    // The fade scales what is already in the frame, so each level starts from a fresh picture.
    drawKnownPicture();
    fade.render(fadeState(0.5));
    gl.grab();
    const Rgb half = gl.pixelAtNdc(-0.5f, 0.0f);
    // Half of 255 is 127.5, which may round either way.
    EXPECT_NEAR(half.r, 128, 1);
    EXPECT_EQ(half.g, 0);

    drawKnownPicture();
    fade.render(fadeState(0.0));
    gl.grab();
    for (int y = 0; y < gl.height(); ++y) {
        for (int x = 0; x < gl.width(); ++x)
            ASSERT_EQ(gl.pixel(x, y), (Rgb{0, 0, 0})) << x << "," << y;
    }
}

TEST(Fade, BarsStayBlackAndStateIsLeftAsDocumented) {
    GlTestContext gl(64, 48, true);
    ASSERT_TRUE(gl.ok()) << gl.error();
    drawKnownPicture();
    FadeEffect().render(fadeState(1.0));
    gl.grab();
    // Bars: the top 8 and bottom 8 rows of a 48-high frame.
    EXPECT_EQ(gl.pixel(10, 2), (Rgb{0, 0, 0}));
    // The band is 64 / 2 = 32 rows high, so it covers rows 8 to 39 and row 45 lies in the other
    // bar.
    EXPECT_EQ(gl.pixel(50, 45), (Rgb{0, 0, 0}));
    EXPECT_EQ(gl.pixel(10, 24), (Rgb{255, 0, 0}));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    // Zero times the source plus the destination times the source colour: the picture is
    // multiplied by the fade level. The blend factors stay readable after blending is disabled.
    EXPECT_EQ(src, GL_ZERO);
    EXPECT_EQ(dst, GL_SRC_COLOR);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

namespace {

// A row that paints the viewport grey at the level of its value (white at 1).
class PaintEffect final : public Effect {
  public:
    void render(const EffectState& state) override {
        const float level = static_cast<float>(state.value);
        glColor3f(level, level, level);
        // Covers the whole viewport only while the matrices are identity, which lets the frame
        // test detect leftover ones.
        glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
        glEnable(GL_DEPTH_TEST);  // left on: the next frame starts without it
    }
};

}  // namespace

TEST(Frame, DrawFrameClearsDrawsTheRowsAndFinishes) {
    GlTestContext gl(64, 48, true);
    ASSERT_TRUE(gl.ok()) << gl.error();
    // Type, instance, argument, file, settings, start, end, from, to, layer.
    const TimelineEntry rows[] = {{EffectType::Fade, 0, 0, nullptr, 0, 0.0, 2.0, 1.0, 1.0, 0}};
    Sequencer sequencer;
    // Registered before build, so that the Fade row is drawn by PaintEffect and its output is easy
    // to tell from a cleared frame.
    sequencer.registerFactory(makeEffectFactory(
        EffectType::Fade, [](const TimelineEntry&) { return std::make_unique<PaintEffect>(); }));
    sequencer.build(1, rows);
    gl.clear(0.0f, 0.0f, 1.0f);  // an earlier frame's picture
    glMatrixMode(GL_MODELVIEW);
    // If this scale survived, the rectangle would span only columns 16 to 47 and the pixel at
    // column 2 would not be white.
    glScalef(0.5f, 0.5f, 0.5f);  // and its matrices
    // Time 1.0 lies within the row's 0 to 2, and its value runs from 1 to 1, so it paints white.
    drawFrame(sequencer, 1.0);
    gl.grab();
    EXPECT_EQ(gl.pixel(2, 2), (Rgb{0, 0, 0}));         // the bar is cleared
    EXPECT_EQ(gl.pixel(2, 24), (Rgb{255, 255, 255}));  // the row, over the whole band
    EXPECT_EQ(sequencer.getActiveRows().size(), 1u);
    drawFrame(sequencer, 3.0);
    gl.grab();
    EXPECT_EQ(gl.pixel(32, 24), (Rgb{0, 0, 0}));  // after the row's end: black
    // The first frame's row left depth testing on and no row paints at 3.0, so drawFrame itself
    // must have turned it off.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    sequencer.teardown();
}
