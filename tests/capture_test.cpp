/*
 * Runs the capture program as a child process to draw single frames, then judges it by exit code,
 * error text and the PNG it wrote. A rendering test takes a path from tempFile, passes it with -o,
 * decodes the result with readPng and removes it at the end. The black-frame tests look at the
 * decoded bytes directly, while the supersampling test renders the same moment twice and compares
 * the two images pixel by pixel. The argument tests need no image and read the program's output
 * text instead.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempFolder.h"

using quorvane::test::buildDir;
using quorvane::test::runProcess;

namespace {

std::string capture() { return buildDir() + "/quorvane-capture"; }

struct Png {
    // A file that cannot be opened as a PNG leaves these values as they are: size 0 x 0, colour
    // type -1 and no pixels.
    int width = 0, height = 0, colorType = -1;
    std::vector<unsigned char> pixels;
};

Png readPng(const std::string& path) {
    Png result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    // The colour type uses the PNG header's numbers: 2 for RGB, 0 for grey, plus 4 with alpha, so
    // RGBA gives 6. It must be worked out before the format is set to RGB below, which overwrites
    // what the file really held.
    result.colorType = (image.format & PNG_FORMAT_FLAG_COLOR) ? 2 : 0;
    if (image.format & PNG_FORMAT_FLAG_ALPHA) result.colorType += 4;
    image.format = PNG_FORMAT_RGB;
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    // Row stride 0 means tightly packed rows, so pixel (x, y) starts at byte (y * width + x) * 3.
    png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr);
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    return result;
}

std::string tempFile(const std::string& name) {
    // The folder is made on the first call and shared by later calls in this process, so tests
    // need distinct file names.
    static const std::string& folder = quorvane::test::makeTempFolder("capture-test");
    return folder + "/" + name;
}

}  // namespace

TEST(Capture, BlackStretchGivesAnAllBlackPngOfTheRequestedSize) {
    const std::string out = tempFile("black.png");
    const auto r = runProcess({capture(), "--at", "141", "--size", "96x64", "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Png png = readPng(out);
    EXPECT_EQ(png.width, 96);
    EXPECT_EQ(png.height, 64);
    EXPECT_EQ(png.colorType, 2);  // RGB
    for (unsigned char v : png.pixels) ASSERT_EQ(v, 0);
    std::remove(out.c_str());
}

TEST(Capture, BadArgumentsEndWithOneLineAndNonZeroExit) {
    const std::string out = tempFile("bad.png");
    const std::vector<std::vector<std::string>> cases{
        {"--at", "1", "--size", "15x64", "-o", out},
        {"--at", "1", "--size", "8193x64", "-o", out},
        {"--at", "1", "--size", "64", "-o", out},
        {"--at", "1", "--size", "64x-4", "-o", out},
        {"--at", "nan", "-o", out},
        {"--at", "inf", "-o", out},
        {"--at", "1s", "-o", out},
        {"--at", "1", "-o", "/nonexistent-folder/x.png"},
        {"--at", "1"},
        {"--frobnicate"},
        {"--at"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{capture()};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = runProcess(argv);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_NE(r.exitCode, 0) << joined;
        EXPECT_FALSE(r.timedOut) << joined;
        // This must come before the newline check: on empty text find gives npos and size() - 1
        // wraps to the same value, so the two would compare equal. With text, equality means the
        // first newline is also the last character, hence exactly one line.
        ASSERT_FALSE(r.err.empty()) << joined;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << joined << ": " << r.err;
    }
    // A refused run leaves no file behind.
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST(Capture, HelpPrintsUsage) {
    const auto r = runProcess({capture(), "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--at"), std::string::npos);
    EXPECT_NE(r.out.find("--size"), std::string::npos);
}

TEST(Capture, FadeInIsBlackAtTheVeryStart) {
    // At 0 s the opening fade multiplies by 0: the frame is black whatever the particles draw.
    const std::string out = tempFile("start.png");
    const auto r = runProcess({capture(), "--at", "0", "--size", "64x48", "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Png png = readPng(out);
    // An unreadable PNG has no pixels and the loop below would pass without checking anything; the
    // width stops that.
    ASSERT_EQ(png.width, 64);
    for (unsigned char v : png.pixels) ASSERT_EQ(v, 0);
    std::remove(out.c_str());
}

TEST(Capture, SupersamplingChangesOnlyEdgesAndKeepsFlatColoursAndTheBand) {
    // 4:3, so the band has black bars above and below it.
    constexpr int w = 160, h = 120;
    const std::string plainPath = tempFile("plain.png"), finePath = tempFile("fine.png");
    for (const auto& [path, extra] :
         {std::pair{plainPath, std::vector<std::string>{}},
          std::pair{finePath, std::vector<std::string>{"--supersample", "2"}}}) {
        std::vector<std::string> argv{capture(), "--at", "45", "--size", "160x120", "-o", path};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto r = runProcess(argv, {}, 120);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const Png plain = readPng(plainPath), fine = readPng(finePath);
    ASSERT_EQ(fine.width, w);
    ASSERT_EQ(fine.height, h);
    auto at = [](const Png& p, int x, int y, int c) {
        return static_cast<int>(p.pixels[static_cast<std::size_t>((y * w + x) * 3 + c)]);
    };
    long flat = 0, flatKept = 0, changed = 0, changedAtEdges = 0;
    // The outermost pixels are left out so that the 3 x 3 neighbourhood stays inside the image.
    for (int y = 1; y + 1 < h; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            // How far the plain frame's 3 x 3 neighbourhood strays from its centre.
            int spread = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    for (int c = 0; c < 3; ++c) {
                        spread = std::max(
                            spread, std::abs(at(plain, x + dx, y + dy, c) - at(plain, x, y, c)));
                    }
                }
            }
            int difference = 0;
            for (int c = 0; c < 3; ++c) {
                difference = std::max(difference, std::abs(at(plain, x, y, c) - at(fine, x, y, c)));
            }
            if (spread == 0) {
                ++flat;
                // One step of difference is allowed for rounding when equal samples are averaged.
                flatKept += difference <= 1;
            }
            if (difference > 8) {
                ++changed;
                changedAtEdges += spread > 8;
            }
        }
    }
    // The bars (20 rows above and below the 160 x 80 band) stay black: the band is the same.
    for (int y : {0, 19, 100, 119}) {
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(at(fine, x, y, 0) + at(fine, x, y, 1) + at(fine, x, y, 2), 0);
    }
    // Rows 1 to 18 and 101 to 118 have only bar around them, which gives 2 * 18 * 158 = 5688 flat
    // pixels before the band adds its own.
    EXPECT_GT(flat, 3000);  // the bars at least
    EXPECT_EQ(flatKept, flat);
    EXPECT_GT(changed, 100);  // the edges are smoothed
    // At least 99 % in whole numbers: of 200 changed pixels, 198 must lie at edges, as 198 * 100
    // equals 200 * 99.
    EXPECT_GE(changedAtEdges * 100, changed * 99);
    std::remove(plainPath.c_str());
    std::remove(finePath.c_str());
}
