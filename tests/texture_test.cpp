/*
 * Checks how a texture's description becomes a GL object: what construction uploads, what apply
 * sends to the sampler and environment, how picture files are decoded into textures, and which
 * objects deleteTextureObjects removes. The fixture gives each test its own context, and most
 * results are read back from GL itself. Those reads see only what is bound to GL_TEXTURE_2D, so
 * several tests depend on the constructor or apply having left the texture bound. The picture
 * tests write their files into one temporary folder and capture stderr to check the messages.
 */
#include "image/Texture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gl/Extensions.h"
#include "gl/GlApi.h"
#include "image/Image.h"
#include "support/GlTestContext.h"
#include "support/PictureFiles.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The folder is made on the first call and then shared by the tests of this process, so each
// picture needs a file name of its own.
std::string folder() {
    static const std::string path = makeTempFolder("texture-test");
    return path;
}

class TextureTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no GL call runs without a
    // context.
    void SetUp() override { ASSERT_TRUE(context.ok()) << context.error(); }
    GlTestContext context{32, 32};
};

// Reads from the texture bound at the moment of the call, not from a particular Texture.
GLint texParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// The environment mode belongs to the texture unit, not the texture object, so binding another
// texture leaves it unchanged.
GLint envMode() {
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    return value;
}

// A bound texture without an image at level 0 reports width 0, which the tests use as the sign
// that nothing was uploaded.
GLint levelParameter(GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

// The count is in bytes, not pixels: a 4 x 4 RGBA picture takes 64.
std::vector<std::uint8_t> pixels(int count, std::uint8_t value) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(count), value);
}

TEST_F(TextureTest, DefaultsAndFirstApplySendEverything) {
    Texture texture(TextureDesc(RgbaGenerated, pixels(4 * 4 * 4, 200), 4, 4));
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
    // GL's own default border has alpha 0, so an alpha of 1 can only have come from apply.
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
    Texture texture(TextureDesc(quorvane::Rgb, pixels(2 * 2 * 3, 10), 2, 2));
    texture.apply();

    // Changed without the flag: the environment goes out, the sampling parameters do not.
    texture.wrapS = GL_CLAMP;
    texture.minFilter = GL_NEAREST;
    texture.envMode = GL_REPLACE;
    // Unbinding first makes the checks below show that apply binds the texture even when the flag
    // is clear.
    glBindTexture(GL_TEXTURE_2D, 0);
    texture.apply();
    EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(envMode(), GL_REPLACE);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture.glName);

    // The values changed earlier go out now, while the untouched wrapT keeps GL_REPEAT.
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
        // 128 bytes are exactly enough for 8 x 4 at four bytes a pixel, and more than the 96 that
        // three-byte pixels need.
        Texture texture(TextureDesc(c.type, pixels(8 * 4 * 4, 77), 8, 4));
        if (c.internalFormat == 0) {
            // The texture of the case before may have had width 8, so 0 also shows that the new,
            // imageless object is the one bound.
            EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), 0) << c.type;
            continue;
        }
        EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat) << c.type;
        EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), 8) << c.type;
        EXPECT_EQ(levelParameter(GL_TEXTURE_HEIGHT), 4) << c.type;
    }  // Fewer bytes than the size needs: nothing is read past them, the object has no image.
    // 127 bytes, one short of the 128 needed.
    Texture shortOfBytes(TextureDesc(Rgba, pixels(8 * 4 * 4 - 1, 77), 8, 4));
    EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), 0);
}

TEST_F(TextureTest, LoadTextureStoresBottomRowFirst) {
    // 2 x 3 RGB picture: the top row red, the middle green, the bottom blue.
    const std::string path = folder() + "/rows.png";
    ASSERT_TRUE(writePngFile(path, 2, 3, PNG_COLOR_TYPE_RGB, 8,
                             {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255}));
    auto texture = loadTexture(path.c_str());
    ASSERT_NE(texture, nullptr);
    // The texture keeps the decoded rows it was made from.
    EXPECT_EQ(texture->desc.pixelType, Rgba);
    EXPECT_EQ(texture->desc.width, 2);
    EXPECT_EQ(texture->desc.height, 3);
    // The file holds three bytes a pixel; decoding adds an opaque alpha, giving 24 bytes instead
    // of 18.
    EXPECT_EQ(texture->desc.data.size(), 2u * 3u * 4u);
    std::vector<std::uint8_t> read(2 * 3 * 4);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    // GL returns the row at t = 0 first, so blue, the picture's bottom row, must lead. Rows of 8
    // bytes already meet GL's default pack alignment of 4, so no padding falls between them.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    const std::vector<std::uint8_t> expected = {0,   0,   255, 255, 0,   0,   255, 255,
                                                0,   255, 0,   255, 0,   255, 0,   255,
                                                255, 0,   0,   255, 255, 0,   0,   255};
    EXPECT_EQ(read, expected);
}

TEST_F(TextureTest, PictureThatDoesNotLoadGivesNullAndOneLine) {
    const std::string missing = folder() + "/absent.png";
    const std::string broken = folder() + "/broken.jpg";
    // The file exists and begins like a JPEG but stops at once, so it fails in decoding, unlike
    // the missing one.
    ASSERT_TRUE(writeFile(broken, {0xFF, 0xD8, 0xFF}));
    for (const std::string& path : {missing, broken}) {
        ::testing::internal::CaptureStderr();
        auto texture = loadTexture(path.c_str());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture, nullptr);
        EXPECT_NE(said.find(path), std::string::npos) << said;
        // Without this check an empty message would pass the next line: find gives npos, and
        // size() - 1 wraps round to the same value.
        ASSERT_FALSE(said.empty());
        // The first newline being the last character means exactly one complete line.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

TEST_F(TextureTest, PictureWithStrayBytesLoadsWithOneLine) {
    const std::string path = folder() + "/stray.jpg";
    ASSERT_TRUE(writeJpegFile(path, 8, 8, 3, std::vector<std::uint8_t>(8 * 8 * 3, 90)));
    auto bytes = readFile(path);
    // Two bytes of nothing just before the first quantisation table's marker.
    const std::uint8_t marker[] = {0xFF, 0xDB};
    // The search starts after the two bytes that open every JPEG.
    const auto dqt =
        std::search(bytes.begin() + 2, bytes.end(), std::begin(marker), std::end(marker));
    ASSERT_NE(dqt, bytes.end());
    // Inserting invalidates dqt, so it must not be used after this.
    bytes.insert(dqt, {0x00, 0x00});
    ASSERT_TRUE(writeFile(path, bytes));
    ::testing::internal::CaptureStderr();
    auto texture = loadTexture(path.c_str());
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->desc.width, 8);
    EXPECT_EQ(said,
              "quorvane: picture " + path +
                  ": Corrupt JPEG data: 2 extraneous bytes before marker 0xdb (shown anyway)\n");
}

TEST_F(TextureTest, DeletingTheObjectsFreesEveryLiveTextureOnly) {
    const TextureDesc desc(Rgba, std::vector<std::uint8_t>(4 * 4 * 4, 200), 4, 4);
    auto gone = std::make_unique<Texture>(desc);
    // The name is copied because the Texture holding it is about to be destroyed.
    const GLuint goneName = gone->glName;
    gone.reset();  // memory only: its GL object stays until deleted
    EXPECT_TRUE(glIsTexture(goneName));
    Texture a(desc), b(desc);
    ASSERT_TRUE(glIsTexture(a.glName));
    ASSERT_TRUE(glIsTexture(b.glName));
    deleteTextureObjects();
    EXPECT_FALSE(glIsTexture(a.glName));
    EXPECT_FALSE(glIsTexture(b.glName));
    // The one destroyed before is not the registry's to delete any more.
    EXPECT_TRUE(glIsTexture(goneName));
    glDeleteTextures(1, &goneName);
    // A texture made afterwards is deleted by the next call, not by the first.
    Texture c(desc);
    // GL may hand out a freed number again, so c can have the name a or b had; this shows it is
    // live before the second call.
    EXPECT_TRUE(glIsTexture(c.glName));
    deleteTextureObjects();
    EXPECT_FALSE(glIsTexture(c.glName));
}

}  // namespace
