// The generated pictures in data/: present, decodable by the piece's own loader, of the sizes
// and layouts the effects expect, and the same bytes on every run of the generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/Image.h"
#include "support/PictureFiles.h"
#include "support/Process.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Checks the built picture files from two sides, then starts the generator as a child process to
// check its behaviour. One table of names, sizes and pixel types drives the tests that cover the
// whole set, while short lists inside other tests name the pictures with a brightness rule. Image
// supplies decoded pixels for size, layout and level, and raw bytes are read where the encoding or
// an exact match matters. The runs that write pictures get temporary folders of their own, so the
// built files they are compared with stay as they are.
struct Picture {
    const char* file;
    int width, height;
    int pixelType;
};

const Picture pictures[] = {
    {"dom.jpg", 1024, 512, Rgb},         {"move.png", 512, 128, Rgba},
    {"credits.png", 1024, 128, Rgba},    {"1simple.jpg", 256, 256, Rgb},
    {"2obr.jpg", 256, 256, Rgb},         {"3alphabar.png", 256, 256, Rgba},
    {"4stars.png", 256, 256, Luminance}, {"5fractal.jpg", 256, 256, Rgb},
    {"6simple.jpg", 256, 256, Rgb},      {"7envmap.jpg", 256, 256, Rgb},
    {"8obr.jpg", 256, 256, Rgb},         {"circles1.png", 256, 256, Rgba},
    {"circles2.png", 256, 256, Rgba},    {"concentric5.png", 256, 256, Rgba},
    {"ktex.jpg", 256, 256, Rgb},         {"distorted.jpg", 256, 256, Rgb},
};

std::string dataPath(const std::string& file) { return buildDir() + "/data/" + file; }
std::string generator() { return buildDir() + "/tools/assets/pictures/quorvane-pictures"; }

// A power of two has a single bit set, so clearing the lowest set bit leaves zero: 256 & 255 is 0,
// while 384 & 383 is 256. Zero would pass the bit test too, hence v > 0.
bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }
bool endsWith(const std::string& s, const std::string& tail) {
    // The size test has to come first: the subtraction is unsigned, so a string shorter than the
    // tail would wrap round and make compare throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Mean of the colour channels, 0..1 (alpha left out).
double meanLevel(const Image& image) {
    const int bpp = bytesPerPixel(image.pixelType);
    // A fourth byte is taken as alpha and skipped; in the other layouts each byte counts as
    // colour.
    const int colour = bpp == 4 ? 3 : bpp;
    double sum = 0;
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    for (std::size_t i = 0; i < count; ++i) {
        for (int c = 0; c < colour; ++c) sum += image.pixels[i * std::size_t(bpp) + std::size_t(c)];
    }
    // Pure red in an RGB picture gives 255 / (3 * 255), about 0.33. With no pixels this would be
    // zero divided by zero, so the callers assert a decoded layout first.
    return sum / (double(count) * colour * 255.0);
}

}  // namespace

TEST(Pictures, EveryPictureDecodesWithItsSizeAndLayout) {
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.file);
        const std::string path = dataPath(p.file);
        ASSERT_TRUE(std::filesystem::exists(path));
        Image image(path.c_str());
        ASSERT_EQ(image.pixelType, p.pixelType) << image.error;
        EXPECT_EQ(image.width, p.width);
        EXPECT_EQ(image.height, p.height);
        EXPECT_TRUE(powerOfTwo(image.width) && powerOfTwo(image.height));
    }
}

TEST(Pictures, PngsAreEightBitWithoutPaletteAndJpegsAreBaseline) {
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.file);
        const std::vector<std::uint8_t> bytes = readFile(dataPath(p.file));
        // Fatal, because the fixed offsets below, up to 25, would otherwise index past the end of
        // a short file.
        ASSERT_GT(bytes.size(), 64u);
        if (endsWith(p.file, ".png")) {
            // IHDR follows the 8-byte signature: length, "IHDR", width, height, depth, colour type.
            ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
            // The chunk name ends at byte 15, and width and height take four bytes each from 16,
            // which puts the depth at 24 and the colour type at 25.
            EXPECT_EQ(bytes[24], 8);
            EXPECT_NE(bytes[25], 3) << "palette PNG";
            // Grey, RGB and RGBA in that order; grey with alpha, type 4, is refused as well.
            EXPECT_TRUE(bytes[25] == 0 || bytes[25] == 2 || bytes[25] == 6);
        } else {
            bool baseline = false, other = false;
            // Starting at 2 passes the start-of-image marker, and the i + 1 bound keeps the read
            // of the marker code inside the file.
            for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
                if (bytes[i] != 0xFF) continue;
                const std::uint8_t m = bytes[i + 1];
                if (m == 0xC0) baseline = true;
                // The other codes from C1 to CF announce other kinds of frame, such as progressive
                // at C2. C4, C8 and CC are left out because they are no frame headers.
                if (m >= 0xC1 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) other = true;
                if (m == 0xDA) break;  // start of scan: the frame header came before it
            }
            EXPECT_TRUE(baseline);
            EXPECT_FALSE(other);
        }
    }
}

// Unit 1 adds its picture on top of the lit surface; bright pictures would wash it to white.
TEST(Pictures, PicturesAddedOnTopOfSurfacesStayDark) {
    for (const char* file : {"3alphabar.png", "5fractal.jpg", "7envmap.jpg", "8obr.jpg",
                             "circles1.png", "circles2.png", "distorted.jpg"}) {
        SCOPED_TRACE(file);
        Image image(dataPath(file).c_str());
        ASSERT_NE(image.pixelType, Empty) << image.error;
        // The limit is a mean byte value of 102.
        EXPECT_LT(meanLevel(image), 0.40);
    }
}

// The strips are added in a screen blend: light shapes on a black ground.
TEST(Pictures, StripsAreLightOnBlack) {
    for (const char* file : {"move.png", "credits.png"}) {
        SCOPED_TRACE(file);
        Image image(dataPath(file).c_str());
        ASSERT_EQ(image.pixelType, Rgba) << image.error;
        int brightest = 0, blackCorners = 0;
        const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
        // Looks at the first channel of each four-byte pixel, so a shape has to be strong in red
        // to count as light.
        for (std::size_t i = 0; i < count; ++i)
            brightest = std::max<int>(brightest, image.pixels[i * 4]);
        // Pixel indexes of both ends of the first and the last row; for 512 x 128 they are 0, 511,
        // 65024 and 65535.
        for (std::size_t corner :
             {std::size_t(0), std::size_t(image.width - 1), count - image.width, count - 1}) {
            const std::uint8_t* px = image.pixels.data() + corner * 4;
            if (px[0] < 8 && px[1] < 8 && px[2] < 8) ++blackCorners;
        }
        EXPECT_GT(brightest, 220);
        EXPECT_EQ(blackCorners, 4);
        EXPECT_LT(meanLevel(image), 0.25);
    }
}

TEST(Pictures, AnotherRunWritesTheSameBytes) {
    const std::string folder = makeTempFolder("pictures-again");
    const ProcessResult run = runProcess({generator(), folder}, {}, 300);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.file);
        const auto again = readFile(folder + "/" + p.file);
        // Two empty reads would compare equal and pass the next check.
        ASSERT_FALSE(again.empty());
        EXPECT_TRUE(again == readFile(dataPath(p.file)));
    }
    std::filesystem::remove_all(folder);
}

TEST(Pictures, MissingFontFailsCreditsOnlyWithAClearMessage) {
    const std::string folder = makeTempFolder("pictures-font");
    // Asks for one picture that needs the font and one that does not: the run must report failure,
    // yet still write the second as a file that decodes.
    const ProcessResult run =
        runProcess({generator(), folder, "--font", folder + "/no-such-font.ttf", "--only",
                    "credits.png", "--only", "1simple.jpg"},
                   {}, 120);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("credits.png"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no-such-font.ttf"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/credits.png"));
    Image simple((folder + "/1simple.jpg").c_str());
    EXPECT_EQ(simple.pixelType, Rgb) << simple.error;
    std::filesystem::remove_all(folder);
}

TEST(Pictures, UnwritableFolderIsReported) {
    const ProcessResult run =
        runProcess({generator(), "/nonexistent-folder/data", "--only", "1simple.jpg"}, {}, 60);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("/nonexistent-folder/data/1simple.jpg"), std::string::npos) << run.err;
}

TEST(Pictures, BadArgumentsAreRefusedInOneLine) {
    const ProcessResult run = runProcess({generator(), "--bogus"}, {}, 60);
    EXPECT_EQ(run.exitCode, 2);
    // Compares the whole error text, so one extra line fails the test.
    EXPECT_EQ(run.err, "quorvane-pictures: unknown option --bogus (see --help)\n");
    const ProcessResult help = runProcess({generator(), "--help"}, {}, 60);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage"), std::string::npos);
}
