// Texture coordinate generation of the implicit surfaces: the planes each mode sets, read
// back from a real context.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/surfaces/SurfaceTexGen.h"
#include "gl/Extensions.h"
#include "gl/GlApi.h"
#include "image/Image.h"
#include "support/GlTestContext.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Checks that texture generation settings reach GL by applying a mode and then querying the
// context's state instead of inspecting the library's own values. The small query helpers read
// whichever texture unit is active, so a test that spans units must select one before asking.
// Plane tests compare the answers with fixed numbers or with planes derived separately from a
// direction and a scale. The fixture supplies the context that has to be current for all of this.
class SurfaceTexGenTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no GL query runs without a working
    // context.
    void SetUp() override { ASSERT_TRUE(context.ok()) << context.error(); }
    GlTestContext context{32, 32};
};

GLint envMode() {
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    return value;
}

std::vector<float> plane(GLenum coord, GLenum which) {
    // The filler 99 matches no expected component, so a query that writes nothing fails the
    // comparison instead of passing as zeros.
    std::vector<float> p(4, 99.0f);
    glGetTexGenfv(coord, which, p.data());
    return p;
}

GLint genMode(GLenum coord) {
    GLint value = 0;
    glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &value);
    return value;
}

void expectPlane(const std::vector<float>& actual, const std::vector<double>& expected) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << "component " << i;
}

TEST_F(SurfaceTexGenTest, ModeTwoGivesFixedEyePlanes) {
    // GL transforms an eye plane by the inverse of the modelview matrix current when it is set, so
    // these numbers read back only under a matrix that leaves them unchanged, such as identity.
    for (float angle : {0.0f, 1.3f, -7.0f}) {
        applyTexGenMode(2, angle);
        EXPECT_EQ(genMode(GL_S), GL_EYE_LINEAR);
        EXPECT_EQ(genMode(GL_T), GL_EYE_LINEAR);
        expectPlane(plane(GL_S, GL_EYE_PLANE), {-0.5, 0, 0, 0});
        expectPlane(plane(GL_T, GL_EYE_PLANE), {0, 0.5, 0, 0});
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    }
}

// The planes of a direction and scale, worked out independently in double precision.
void expectedPlanes(double x, double y, double z, double d, std::vector<double>& s,
                    std::vector<double>& t) {
    // Must not be zero: a direction with x = z = 0 would divide by zero below.
    const double across = std::sqrt(x * x + z * z);
    // This vector is perpendicular to both the direction and the S axis (-z, 0, x), and its y
    // component is never negative.
    const double wx = -x * y, wy = x * x + z * z, wz = -y * z;
    const double w = std::sqrt(wx * wx + wy * wy + wz * wz);
    s = {-z / across / d, 0, x / across / d, 0};
    t = {wx / w / d, wy / w / d, wz / w / d, 0};
}

TEST_F(SurfaceTexGenTest, MovingModesFollowTheAngle) {
    std::vector<double> s, t;
    // Mode 4 at angle 1: direction (cos 0.5, sin 0.5, cos 1/3), scale 1, object space.
    applyTexGenMode(4, 1.0f);
    EXPECT_EQ(genMode(GL_S), GL_OBJECT_LINEAR);
    expectedPlanes(std::cos(0.5), std::sin(0.5), std::cos(1.0 / 3.0), 1.0, s, t);
    expectPlane(plane(GL_S, GL_OBJECT_PLANE), s);
    expectPlane(plane(GL_T, GL_OBJECT_PLANE), t);

    // Mode 6 at a quarter turn: direction (1, 0, 0) and scale 5 in eye space.
    applyTexGenMode(6, static_cast<float>(M_PI / 2));
    // Here across = 1 and w = (0, 1, 0), so dividing by the scale 5 gives 0.2 on z for S and on y
    // for T.
    EXPECT_EQ(genMode(GL_S), GL_EYE_LINEAR);
    expectPlane(plane(GL_S, GL_EYE_PLANE), {0, 0, 0.2, 0});
    expectPlane(plane(GL_T, GL_EYE_PLANE), {0, 0.2, 0, 0});

    // Mode 7 at angle 0: direction (0, -1, -3), scale 1.5, object space.
    applyTexGenMode(7, 0.0f);
    EXPECT_EQ(genMode(GL_T), GL_OBJECT_LINEAR);
    expectedPlanes(0, -1, -3, 1.5, s, t);
    expectPlane(plane(GL_S, GL_OBJECT_PLANE), s);
    expectPlane(plane(GL_T, GL_OBJECT_PLANE), t);

    // Sphere mapping uses no planes, so the generation mode is all there is to compare.
    applyTexGenMode(3, 0.0f);
    EXPECT_EQ(genMode(GL_S), GL_SPHERE_MAP);
    EXPECT_EQ(genMode(GL_T), GL_SPHERE_MAP);
}

TEST_F(SurfaceTexGenTest, ModesOutsideOneToSevenChangeNothing) {
    applyTexGenMode(1, 0.0f);
    // With S left on and T off, a stray enable or a stray disable would both show up.
    glDisable(GL_TEXTURE_GEN_T);
    const auto s = plane(GL_S, GL_OBJECT_PLANE);
    for (int mode : {0, 8, 9, -1}) {
        applyTexGenMode(mode, 2.0f);
        EXPECT_EQ(genMode(GL_S), GL_OBJECT_LINEAR) << mode;
        EXPECT_EQ(genMode(GL_T), GL_OBJECT_LINEAR) << mode;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S)) << mode;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T)) << mode;
        EXPECT_EQ(plane(GL_S, GL_OBJECT_PLANE), s) << mode;
    }
}

TEST_F(SurfaceTexGenTest, ApplyOnUnitPlacesModulateAndAdd) {
    // The pointer is called directly further down, so a null one has to stop the test here.
    ASSERT_NE(gl::glActiveTextureARB, nullptr);
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 50);
    Texture first(TextureDesc(RgbaGenerated, pixels, 4, 4));
    Texture second(TextureDesc(RgbaGenerated, pixels, 4, 4));
    // Different modes on the two units let the queries tell them apart: object planes on unit 0,
    // eye planes on unit 1.
    applyOnUnit(first, 0, 1, 0.0f);
    applyOnUnit(second, 1, 2, 0.0f);
    EXPECT_FALSE(second.dirty);
    EXPECT_EQ(second.envMode, static_cast<GLenum>(GL_ADD));

    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE1_ARB);
    EXPECT_EQ(envMode(), GL_ADD);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(genMode(GL_S), GL_EYE_LINEAR);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), second.glName);

    // Environment, generation and binding queries follow the active unit, so unit 0 must be
    // selected before checking that the second call left it intact.
    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(envMode(), GL_MODULATE);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(genMode(GL_S), GL_OBJECT_LINEAR);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), first.glName);
}

}  // namespace
