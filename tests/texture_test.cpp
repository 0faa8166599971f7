#include "image/Texture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "image/GlExtensions.h"
#include "image/Image.h"
#include "support/GlTestContext.h"
#include "support/PictureFiles.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::string folder() {
    static const std::string path = makeTempFolder("texture-test");
    return path;
}

class TextureTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(context.ok()) << context.error(); }
    GlTestContext context{32, 32};
};

GLint texParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

GLint envMode() {
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    return value;
}

GLint levelParameter(GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

std::vector<float> plane(GLenum coord, GLenum which) {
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

std::vector<std::uint8_t> pixels(int count, std::uint8_t value) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(count), value);
}

TEST_F(TextureTest, DefaultsAndFirstApplySendEverything) {
    auto data = pixels(4 * 4 * 4, 200);
    TextureDesc desc(RgbaGenerated, data.data(), 4, 4, false);
    Texture texture(&desc, false);
    EXPECT_TRUE(texture.dirty);
    EXPECT_NE(texture.glName, 0u);
    // Uploading alone sets no sampling parameter: GL's own defaults still hold.
    EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);

    texture.apply();
    EXPECT_FALSE(texture.dirty);
    EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    float border[4] = {};
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(std::vector<float>(border, border + 4), (std::vector<float>{0, 0, 0, 1}));
    float priority = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &priority);
    EXPECT_EQ(priority, 1.0f);
    EXPECT_EQ(envMode(), GL_MODULATE);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture.glName);
    EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), 4);
}

TEST_F(TextureTest, ParametersFollowTheDirtyFlag) {
    auto data = pixels(2 * 2 * 3, 10);
    TextureDesc desc(quorvane::Rgb, data.data(), 2, 2, false);
    Texture texture(&desc, false);
    texture.apply();

    // Changed without the flag: the environment goes out, the sampling parameters do not.
    texture.wrapS = GL_CLAMP;
    texture.minFilter = GL_NEAREST;
    texture.envMode = GL_REPLACE;
    glBindTexture(GL_TEXTURE_2D, 0);
    texture.apply();
    EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(envMode(), GL_REPLACE);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture.glName);

    texture.dirty = true;
    texture.apply();
    EXPECT_FALSE(texture.dirty);
    EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

TEST_F(TextureTest, UploadFormatsByPixelType) {
    struct Case {
        int type;
        GLint internalFormat;  // 0: no image
    };
    for (const Case c :
         {Case{Rgba, GL_RGBA}, Case{RgbaGenerated, GL_RGBA}, Case{quorvane::Rgb, GL_RGBA},
          Case{Luminance, GL_LUMINANCE}, Case{Indexed, 0}, Case{Empty, 0}}) {
        auto data = pixels(8 * 4 * 4, 77);
        TextureDesc desc(c.type, data.data(), 8, 4, false);
        Texture texture(&desc, false);
        if (c.internalFormat == 0) {
            EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), 0) << c.type;
            continue;
        }
        EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat) << c.type;
        EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), 8) << c.type;
        EXPECT_EQ(levelParameter(GL_TEXTURE_HEIGHT), 4) << c.type;
    }
}

TEST_F(TextureTest, LoadTextureStoresBottomRowFirst) {
    // 2 x 3 RGB picture: the top row red, the middle green, the bottom blue.
    const std::string path = folder() + "/rows.png";
    ASSERT_TRUE(writePngFile(path, 2, 3, PNG_COLOR_TYPE_RGB, 8,
                             {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255}));
    auto texture = loadTexture(path.c_str());
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->desc, nullptr);
    EXPECT_TRUE(texture->ownsDesc);
    EXPECT_TRUE(texture->desc->ownsData);
    EXPECT_EQ(texture->desc->pixelType, Rgba);
    EXPECT_EQ(texture->desc->width, 2);
    EXPECT_EQ(texture->desc->height, 3);
    std::vector<std::uint8_t> read(2 * 3 * 4);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    const std::vector<std::uint8_t> expected = {0,   0,   255, 255, 0,   0,   255, 255,
                                                0,   255, 0,   255, 0,   255, 0,   255,
                                                255, 0,   0,   255, 255, 0,   0,   255};
    EXPECT_EQ(read, expected);
}

TEST_F(TextureTest, PictureThatDoesNotLoadGivesNullAndOneLine) {
    const std::string missing = folder() + "/absent.png";
    const std::string broken = folder() + "/broken.jpg";
    ASSERT_TRUE(writeFile(broken, {0xFF, 0xD8, 0xFF}));
    for (const std::string& path : {missing, broken}) {
        ::testing::internal::CaptureStderr();
        auto texture = loadTexture(path.c_str());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture, nullptr);
        EXPECT_NE(said.find(path), std::string::npos) << said;
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

TEST_F(TextureTest, PictureWithStrayBytesLoadsWithOneLine) {
    const std::string path = folder() + "/stray.jpg";
    ASSERT_TRUE(writeJpegFile(path, 8, 8, 3, std::vector<std::uint8_t>(8 * 8 * 3, 90)));
    auto bytes = readFile(path);
    // Two bytes of nothing just before the first quantisation table's marker.
    const std::uint8_t marker[] = {0xFF, 0xDB};
    const auto dqt =
        std::search(bytes.begin() + 2, bytes.end(), std::begin(marker), std::end(marker));
    ASSERT_NE(dqt, bytes.end());
    bytes.insert(dqt, {0x00, 0x00});
    ASSERT_TRUE(writeFile(path, bytes));
    ::testing::internal::CaptureStderr();
    auto texture = loadTexture(path.c_str());
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->desc->width, 8);
    EXPECT_EQ(said,
              "quorvane: picture " + path +
                  ": Corrupt JPEG data: 2 extraneous bytes before marker 0xdb (shown anyway)\n");
}

TEST_F(TextureTest, DeletingTheObjectsFreesEveryLiveTextureOnly) {
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    TextureDesc desc(Rgba, pixels.data(), 4, 4, false);
    auto gone = std::make_unique<Texture>(&desc, false);
    const GLuint goneName = gone->glName;
    gone.reset();  // memory only: its GL object stays until deleted
    EXPECT_TRUE(glIsTexture(goneName));
    Texture a(&desc, false), b(&desc, false);
    ASSERT_TRUE(glIsTexture(a.glName));
    ASSERT_TRUE(glIsTexture(b.glName));
    deleteTextureObjects();
    EXPECT_FALSE(glIsTexture(a.glName));
    EXPECT_FALSE(glIsTexture(b.glName));
    // The one destroyed before is not the registry's to delete any more.
    EXPECT_TRUE(glIsTexture(goneName));
    glDeleteTextures(1, &goneName);
    // A texture made afterwards is deleted by the next call, not by the first.
    Texture c(&desc, false);
    EXPECT_TRUE(glIsTexture(c.glName));
    deleteTextureObjects();
    EXPECT_FALSE(glIsTexture(c.glName));
}

TEST_F(TextureTest, ModeTwoGivesFixedEyePlanes) {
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
    const double across = std::sqrt(x * x + z * z);
    const double wx = -x * y, wy = x * x + z * z, wz = -y * z;
    const double w = std::sqrt(wx * wx + wy * wy + wz * wz);
    s = {-z / across / d, 0, x / across / d, 0};
    t = {wx / w / d, wy / w / d, wz / w / d, 0};
}

TEST_F(TextureTest, MovingModesFollowTheAngle) {
    std::vector<double> s, t;
    // Mode 4 at angle 1: direction (cos 0.5, sin 0.5, cos 1/3), scale 1, object space.
    applyTexGenMode(4, 1.0f);
    EXPECT_EQ(genMode(GL_S), GL_OBJECT_LINEAR);
    expectedPlanes(std::cos(0.5), std::sin(0.5), std::cos(1.0 / 3.0), 1.0, s, t);
    expectPlane(plane(GL_S, GL_OBJECT_PLANE), s);
    expectPlane(plane(GL_T, GL_OBJECT_PLANE), t);

    // Mode 6 at a quarter turn: direction (1, 0, 0) and scale 5 in eye space.
    applyTexGenMode(6, static_cast<float>(M_PI / 2));
    EXPECT_EQ(genMode(GL_S), GL_EYE_LINEAR);
    expectPlane(plane(GL_S, GL_EYE_PLANE), {0, 0, 0.2, 0});
    expectPlane(plane(GL_T, GL_EYE_PLANE), {0, 0.2, 0, 0});

    // Mode 7 at angle 0: direction (0, -1, -3), scale 1.5, object space.
    applyTexGenMode(7, 0.0f);
    EXPECT_EQ(genMode(GL_T), GL_OBJECT_LINEAR);
    expectedPlanes(0, -1, -3, 1.5, s, t);
    expectPlane(plane(GL_S, GL_OBJECT_PLANE), s);
    expectPlane(plane(GL_T, GL_OBJECT_PLANE), t);

    applyTexGenMode(3, 0.0f);
    EXPECT_EQ(genMode(GL_S), GL_SPHERE_MAP);
    EXPECT_EQ(genMode(GL_T), GL_SPHERE_MAP);
}

TEST_F(TextureTest, ModesOutsideOneToSevenChangeNothing) {
    applyTexGenMode(1, 0.0f);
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

TEST_F(TextureTest, ApplyOnUnitPlacesModulateAndAdd) {
    ASSERT_NE(gl::glActiveTextureARB, nullptr);
    auto data = pixels(4 * 4 * 4, 50);
    TextureDesc desc(RgbaGenerated, data.data(), 4, 4, false);
    Texture first(&desc, false);
    Texture second(&desc, false);
    first.applyOnUnit(0, 1, 0.0f);
    second.applyOnUnit(1, 2, 0.0f);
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

    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(envMode(), GL_MODULATE);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(genMode(GL_S), GL_OBJECT_LINEAR);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), first.glName);
}

}  // namespace
