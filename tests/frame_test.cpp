#include "timeline/Frame.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "app/DisplaySettings.h"
#include "effects/simple/FadeEffect.h"
#include "image/GlExtensions.h"
#include "support/GlTestContext.h"

using namespace quorvane;
using quorvane::test::GlTestContext;
using quorvane::test::Rgb;

TEST(Extensions, WholeWordMatchOnly) {
    struct Case {
        const char* list;
        const char* name;
        bool found;
    };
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
    EXPECT_NE(gl::glActiveTextureARB, nullptr);
}

TEST(Viewport, LetterboxOfTheThreeResolutions) {
    struct Case {
        int w, h;
        Viewport vp;
    };
    for (const Case& c : {Case{640, 480, {0, 80, 640, 320}}, Case{800, 600, {0, 100, 800, 400}},
                          Case{1024, 768, {0, 128, 1024, 512}}}) {
        const Viewport vp = letterboxViewport(c.w, c.h);
        EXPECT_EQ(vp.x, c.vp.x);
        EXPECT_EQ(vp.y, c.vp.y);
        EXPECT_EQ(vp.width, c.vp.width);
        EXPECT_EQ(vp.height, c.vp.height);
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

    drawKnownPicture();
    fade.render(fadeState(0.5));
    gl.grab();
    const Rgb half = gl.pixelAtNdc(-0.5f, 0.0f);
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
    EXPECT_EQ(gl.pixel(50, 45), (Rgb{0, 0, 0}));
    EXPECT_EQ(gl.pixel(10, 24), (Rgb{255, 0, 0}));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_ZERO);
    EXPECT_EQ(dst, GL_SRC_COLOR);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}
