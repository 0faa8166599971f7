// quorvane-capture --overlay: the study overlay drawn into the frames, and the piece under it
// as it is without.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempFolder.h"

using quorvane::test::buildDir;
using quorvane::test::runProcess;

namespace {

std::string capture() { return buildDir() + "/quorvane-capture"; }

std::vector<unsigned char> readRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

// The share of pixels in rows [top, bottom) that differ.
double changedShare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                    int width, int top, int bottom) {
    long changed = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
            changed += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        }
    }
    return static_cast<double>(changed) / (static_cast<double>(width) * (bottom - top));
}

// At 640 x 480 the band is rows 80..400; the overlay leaves its last 48 rows (where the
// player's bar goes) and the black bars alone.
constexpr int bandTop = 80, stripTop = 352, bandBottom = 400;

TEST(CaptureOverlay, DrawsTheOverlayOverTheBandAndLeavesThePieceUnderItAlone) {
    quorvane::test::TempFolder folder("capture-overlay");
    ASSERT_TRUE(folder.ok());
    // Spans with meshes and trails, surfaces, particles: every frame of a run with the overlay
    // shows the same piece where the overlay is not, frame after frame.
    for (const char* from : {"62", "88", "100"}) {
        const std::string to = std::to_string(std::stod(from) + 0.6);
        const std::string plain = folder.path() + "/plain-" + from + "/";
        const std::string shown = folder.path() + "/overlay-" + from + "/";
        for (const auto& [out, extra] : {std::pair{plain, ""}, std::pair{shown, "--overlay"}}) {
            std::vector<std::string> argv{capture(), "--from", from, "--to", to,
                                          "--fps",   "5",      "-o", out};
            if (*extra) argv.push_back(extra);
            const auto r = runProcess(argv, {}, 120);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        for (int i = 0; i < 3; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06d.png", i);
            int w = 0, h = 0, w2 = 0, h2 = 0;
            const auto a = readRgb(plain + name, w, h);
            const auto b = readRgb(shown + name, w2, h2);
            ASSERT_EQ(w, 640);
            ASSERT_EQ(h, 480);
            ASSERT_EQ(a.size(), b.size());
            EXPECT_GT(changedShare(a, b, w, bandTop, bandTop + 60), 0.2) << from << " " << i;
            EXPECT_EQ(changedShare(a, b, w, stripTop, bandBottom), 0.0) << from << " " << i;
            EXPECT_EQ(changedShare(a, b, w, 0, bandTop), 0.0) << from << " " << i;
            EXPECT_EQ(changedShare(a, b, w, bandBottom, h), 0.0) << from << " " << i;
        }
    }
}

TEST(CaptureOverlay, ABenchHasNoFramesToDrawItInto) {
    const auto r = runProcess({capture(), "--bench", "--overlay"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "quorvane-capture: --bench writes no frames to draw the overlay into\n");
    const auto help = runProcess({capture(), "--help"});
    EXPECT_NE(help.out.find("--overlay"), std::string::npos);
}

}  // namespace
