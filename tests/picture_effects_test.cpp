/*
 * Renders the picture, credits and overlay effects into a small GL context and checks the pixels
 * read back. Picture files are generated in a temporary folder, and the credits and overlay tests
 * switch the working directory before constructing their effects, because those load from relative
 * data paths. A rendering test clears the context, renders a given effect state, grabs the frame
 * and only then reads pixels. Brightness envelopes are also checked directly as functions, without
 * a context.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "effects/simple/CreditsEffect.h"
#include "effects/simple/PictureEffect.h"
#include "effects/simple/SlidingOverlayEffect.h"
#include "gl/GlApi.h"
#include "support/GlTestContext.h"
#include "support/PictureFiles.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Viewport edges of the strips fall between pixel centres at this size.
constexpr int size = 400;

std::string folder() {
    // The static local creates the folder on the first call only, so all tests in the process
    // share one path.
    static const std::string path = makeTempFolder("picture-effects-test");
    return path;
}

// A folder with data/credits.png and data/move.png: plain white 4 x 4 pictures.
std::string whitePictures() {
    const std::string base = folder() + "/white";
    std::filesystem::create_directories(base + "/data");
    const std::vector<int> white(4 * 4 * 3, 255);
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a string.
    EXPECT_TRUE(writePngFile(base + "/data/credits.png", 4, 4, PNG_COLOR_TYPE_RGB, 8, white));
    EXPECT_TRUE(writePngFile(base + "/data/move.png", 4, 4, PNG_COLOR_TYPE_RGB, 8, white));
    return base;
}

EffectState stateAt(double value, std::uint32_t settings = 0) {
    EffectState state;
    state.value = value;
    state.settings = settings;
    return state;
}

class PictureEffectsTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no effect is rendered
    // without a working context.
    void SetUp() override { ASSERT_TRUE(context.ok()) << context.error(); }

    // Every pixel whose centre lies inside the rectangle (viewport units) must be `inside`,
    // every other one `outside`. Returns the number of mismatches (and reports the first few).
    int expectRectangle(float x0, float x1, float y0, float y1, Rgb inside, Rgb outside) {
        // The frame is grabbed here, so callers only need to have rendered. Colours must match
        // exactly, which suits strips at full brightness but not the slopes.
        context.grab();
        int wrong = 0;
        for (int row = 0; row < size; ++row) {
            for (int column = 0; column < size; ++column) {
                const float x = (static_cast<float>(column) + 0.5f) / size * 2.0f - 1.0f;
                // Row 0 is the top of the image while viewport y points up, hence the flip: row 0
                // has its centre at y = 0.9975.
                const float y = 1.0f - (static_cast<float>(row) + 0.5f) / size * 2.0f;
                const bool in = x > x0 && x < x1 && y > y0 && y < y1;
                const Rgb seen = context.pixel(column, row);
                if (!(seen == (in ? inside : outside))) {
                    if (++wrong <= 5) {
                        ADD_FAILURE() << "pixel (" << column << ", " << row << ") at (" << x << ", "
                                      << y << ") is " << seen.r << "," << seen.g << "," << seen.b
                                      << (in ? " inside" : " outside");
                    }
                }
            }
        }
        return wrong;
    }

    int countDifferentFrom(Rgb colour) {
        context.grab();
        int different = 0;
        for (int row = 0; row < size; ++row) {
            for (int column = 0; column < size; ++column) {
                if (!(context.pixel(column, row) == colour)) ++different;
            }
        }
        return different;
    }

    // The framework builds a new fixture object for each test, so every test gets its own context
    // and no GL state carries over.
    GlTestContext context{size, size};
};

// A 2 x 2 picture: top-left, top-right, bottom-left, bottom-right.
const std::vector<int> quadrants = {200, 100, 50, 60, 220, 30, 90, 40, 250, 255, 255, 255};

TEST_F(PictureEffectsTest, PictureIsUprightAndTintedByTheSettings) {
    const std::string path = folder() + "/quadrants.png";
    ASSERT_TRUE(writePngFile(path, 2, 2, PNG_COLOR_TYPE_RGB, 8, quadrants));
    PictureEffect effect(path.c_str());
    ASSERT_NE(effect.texture, nullptr);
    EXPECT_EQ(effect.texture->wrapS, static_cast<GLenum>(GL_CLAMP));
    EXPECT_EQ(effect.texture->wrapT, static_cast<GLenum>(GL_CLAMP));

    // Texel centres land at (+-0.5, +-0.5) of the viewport.
    const float at[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
    struct Case {
        std::uint32_t settings;
        std::function<Rgb(int, int, int)> expect;
    };
    const Case cases[] = {
        {0x00ffffffu,
         [](int r, int g, int b) {
             return Rgb{r, g, b};
         }},
        {0x00ff0000u,
         [](int r, int, int) {
             return Rgb{r, 0, 0};
         }},
        {0x7fff0000u,
         [](int r, int, int) {
             return Rgb{r, 0, 0};
         }},  // top byte ignored
        {0x0000ff00u,
         [](int, int g, int) {
             return Rgb{0, g, 0};
         }},
    };
    for (const Case& c : cases) {
        // The blue background exposes anything left over from behind the picture: the red and
        // green tints expect a blue channel of about 0, so the picture must replace the background
        // and not add to it.
        context.clear(0.0f, 0.0f, 1.0f);
        effect.render(stateAt(0.3, c.settings));
        context.grab();
        for (int q = 0; q < 4; ++q) {
            const Rgb seen = context.pixelAtNdc(at[q][0], at[q][1]);
            const Rgb want = c.expect(quadrants[3 * q], quadrants[3 * q + 1], quadrants[3 * q + 2]);
            EXPECT_NEAR(seen.r, want.r, 2) << std::hex << c.settings << " quadrant " << q;
            EXPECT_NEAR(seen.g, want.g, 2) << std::hex << c.settings << " quadrant " << q;
            EXPECT_NEAR(seen.b, want.b, 2) << std::hex << c.settings << " quadrant " << q;
        }
    }
}

TEST_F(PictureEffectsTest, RedTintFillsTheViewportWithTheRedChannelOnly) {
    const std::string path = folder() + "/fill.png";
    ASSERT_TRUE(writePngFile(path, 2, 2, PNG_COLOR_TYPE_RGB, 8, quadrants));
    PictureEffect effect(path.c_str());
    context.clear(0.0f, 0.0f, 1.0f);
    effect.render(stateAt(0.0, 0x00ff0000u));
    context.grab();
    int bad = 0;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            // A pixel the picture does not reach keeps the blue of the clear colour and is counted
            // through its blue channel.
            const Rgb p = context.pixel(column, row);
            // Every texel has red; clamping mixes in the black border only at the edges.
            if (p.r == 0 || p.g != 0 || p.b != 0) ++bad;
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(PictureEffectsTest, CreditsStripAtHalfCoversExactlyItsRectangle) {
    const std::string base = whitePictures();
    ScopedWorkingDirectory in(base);
    // The effect must be constructed after the directory change, since that is when it looks for
    // data/credits.png.
    CreditsEffect effect(0);
    ASSERT_NE(effect.texture, nullptr);
    context.clear();
    effect.render(stateAt(0.5));
    EXPECT_EQ(expectRectangle(-0.5f, 0.5f, -0.1f, 0.1f, {255, 255, 255}, {0, 0, 0}), 0);
}

TEST_F(PictureEffectsTest, OverlayAtHalfSpansItsRectangle) {
    const std::string base = whitePictures();
    ScopedWorkingDirectory in(base);
    SlidingOverlayEffect effect(0);
    ASSERT_NE(effect.texture, nullptr);
    context.clear();
    effect.render(stateAt(0.5));
    // At 0.5 the centre is 0.5 * -0.4 - 0.5 * 0.8 = -0.6 and the half-width 0.275, which gives
    // -0.875 to -0.325. The half-height is a fifth of the half-width, here and at 0.3.
    EXPECT_EQ(expectRectangle(-0.875f, -0.325f, -0.055f, 0.055f, {255, 255, 255}, {0, 0, 0}), 0);
}

TEST_F(PictureEffectsTest, OverlayMovesAndGrows) {
    const std::string base = whitePictures();
    ScopedWorkingDirectory in(base);
    SlidingOverlayEffect effect(0);
    // At 0.3 (full brightness) the half-width is 0.245 around x = -0.68.
    context.clear();
    effect.render(stateAt(0.3));
    EXPECT_EQ(expectRectangle(-0.925f, -0.435f, -0.049f, 0.049f, {255, 255, 255}, {0, 0, 0}), 0);
}

TEST_F(PictureEffectsTest, EnvelopesAreZeroAtTheEndsAndHalfOnTheSlopes) {
    const std::string base = whitePictures();
    ScopedWorkingDirectory in(base);
    CreditsEffect credits(0);
    SlidingOverlayEffect overlay(0);
    // Screen blending of a dark source leaves the grey background as it was.
    for (double value : {0.0, 1.0}) {
        context.clear(0.5f, 0.5f, 0.5f);
        credits.render(stateAt(value));
        overlay.render(stateAt(value));
        EXPECT_EQ(countDifferentFrom({128, 128, 128}), 0) << value;
    }
    // Half way up the slopes: credits at 0.175 and 0.825, the overlay at 0.125 and 0.875.
    for (double value : {0.175, 0.825}) {
        context.clear();
        credits.render(stateAt(value));
        context.grab();
        EXPECT_NEAR(context.pixelAtNdc(0.0f, 0.0f).g, 128, 2) << value;
    }
    for (double value : {0.125, 0.875}) {
        context.clear();
        overlay.render(stateAt(value));
        context.grab();
        // The sample point follows the strip's centre, which moves from -0.8 to -0.4: it is -0.75
        // at 0.125 and -0.45 at 0.875. A fixed point could miss the strip.
        const float x =
            static_cast<float>(value) * -0.4f - (1.0f - static_cast<float>(value)) * 0.8f;
        EXPECT_NEAR(context.pixelAtNdc(x, 0.0f).g, 128, 2) << value;
    }
}

TEST(PictureEffectsEnvelope, BrightnessValues) {
    EXPECT_EQ(CreditsEffect::brightness(0.0), 0.0f);
    // As a float, 0.35 is slightly less than the double 0.35 passed in, so this value already lies
    // past the ramp and gives exactly 1.
    EXPECT_EQ(CreditsEffect::brightness(0.35), 1.0f);  // the threshold is the float 0.35
    EXPECT_EQ(CreditsEffect::brightness(0.5), 1.0f);
    EXPECT_EQ(CreditsEffect::brightness(0.65), 1.0f);
    EXPECT_EQ(CreditsEffect::brightness(1.0), 0.0f);
    EXPECT_FLOAT_EQ(CreditsEffect::brightness(0.7), static_cast<float>(0.3 / 0.35));
    EXPECT_EQ(SlidingOverlayEffect::brightness(0.0), 0.0f);
    EXPECT_EQ(SlidingOverlayEffect::brightness(0.25), 1.0f);
    EXPECT_EQ(SlidingOverlayEffect::brightness(0.75), 1.0f);
    EXPECT_EQ(SlidingOverlayEffect::brightness(1.0), 0.0f);
    EXPECT_FLOAT_EQ(SlidingOverlayEffect::brightness(0.1), 0.4f);
}

TEST_F(PictureEffectsTest, MissingPicturesDrawNothingAfterOneLineEach) {
    const std::string empty = folder() + "/empty";
    std::filesystem::create_directories(empty);
    ScopedWorkingDirectory in(empty);
    ::testing::internal::CaptureStderr();
    PictureEffect picture("data/dom.jpg");
    CreditsEffect credits(0);
    SlidingOverlayEffect overlay(0);
    // The capture has to end here, before the second one starts, so that messages from loading and
    // from rendering are judged separately.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(picture.texture, nullptr);
    EXPECT_EQ(credits.texture, nullptr);
    EXPECT_EQ(overlay.texture, nullptr);
    for (const char* name : {"data/dom.jpg", "data/credits.png", "data/move.png"}) {
        EXPECT_NE(said.find(name), std::string::npos) << said;
    }
    // Exactly three line breaks means one line per missing picture, with no extra output from the
    // image loaders.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;

    context.clear(0.25f, 0.5f, 0.75f);
    ::testing::internal::CaptureStderr();
    // Two frames are rendered to show that a missing picture is reported once at loading and not
    // again on every frame.
    for (int frame = 0; frame < 2; ++frame) {
        picture.render(stateAt(0.5, 0x00ffffffu));
        credits.render(stateAt(0.5));
        overlay.render(stateAt(0.5));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The clear colour 0.25, 0.5, 0.75 is stored as 64, 128, 191 in eight bits, so zero
    // differences means no effect touched a pixel.
    EXPECT_EQ(countDifferentFrom({64, 128, 191}), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
