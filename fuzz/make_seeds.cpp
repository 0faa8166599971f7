// Writes the fuzzers' seed corpora into FOLDER/png and FOLDER/jpeg: small files of every kind
// the decoders meet, accepted and refused alike, so the fuzzers start deep inside libpng and
// libjpeg-turbo rather than at their front doors.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/PictureFiles.h"

using namespace quorvane::test;

namespace {

// Gives the number of samples each pixel takes. Grey and palette images both reach the default,
// since a palette pixel is one index whatever its entry holds.
int channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    // The trailing slash lets the file names below be appended directly.
    const std::string png = std::string(argv[1]) + "/png/";
    const std::string jpeg = std::string(argv[1]) + "/jpeg/";
    // Creates FOLDER too when it is missing, and accepts folders that already exist. A failure
    // throws, which ends the program before any seed is written.
    std::filesystem::create_directories(png);
    std::filesystem::create_directories(jpeg);
    bool ok = true;

    struct Png {
        const char* name;
        int type, depth;
        bool interlaced, transparency;
    };
    const Png pngs[] = {
        {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey8-trns", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgb8-interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"rgb8-trns", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
        {"palette8-trns", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"palette8-interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, false},
        {"palette2-interlaced-trns", PNG_COLOR_TYPE_PALETTE, 2, true, true},
        {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey-alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba8-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
    };
    for (const Png& p : pngs) {
        // Seven pixels at depth 1 or 4 do not fill whole bytes (7 and 28 bits), so those rows end
        // in padding. Five rows and seven columns are also enough for each of the seven interlace
        // passes to hold a pixel.
        const int w = 7, h = 5;
        std::vector<int> samples;
        // The remainder keeps each sample within its depth: at depth 8, i = 7 gives 259 % 256 = 3,
        // and at depth 2 the samples cycle through 0, 1, 2, 3. At depth 16 nothing wraps, the
        // largest being 139 * 37 = 5143.
        for (int i = 0; i < w * h * channelsOf(p.type); ++i)
            samples.push_back((i * 37) % (1 << p.depth));
        // The right side of &= is evaluated even when ok is already false, so one failed write
        // does not keep the remaining seeds from being written.
        ok &= writePngFile(png + p.name + ".png", w, h, p.type, p.depth, samples, p.interlaced,
                           p.transparency);
    }

    // One pixel past 16 by 8, so the last column and row of 8 by 8 blocks are only partly covered
    // by the picture.
    const int w = 17, h = 9;
    // Builds w * h * channels interleaved bytes, 459 for three channels. The cast wraps the ramp
    // at 256: i = 20 gives 260, stored as 4.
    auto pixels = [&](int channels) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < w * h * channels; ++i)
            bytes.push_back(static_cast<std::uint8_t>(i * 13));
        return bytes;
    };
    for (int channels : {1, 3, 4}) {
        const std::string kind = channels == 1 ? "grey" : channels == 3 ? "rgb" : "cmyk";
        for (bool progressive : {false, true}) {
            const std::string name = kind + (progressive ? "-progressive" : "-baseline");
            ok &=
                writeJpegFile(jpeg + name + ".jpg", w, h, channels, pixels(channels), progressive);
            ok &= writeArithmeticJpegFile(jpeg + name + "-arithmetic-restarts.jpg", w, h, channels,
                                          pixels(channels), progressive, 1);
        }
    }
    // Every coefficient in a scan of its own: 190 scans, and 1140 (past the loader's limit).
    ok &= writeManyScanJpegFile(jpeg + "scans190.jpg", w, h, pixels(3), 0);
    ok &= writeManyScanJpegFile(jpeg + "scans1140.jpg", w, h, pixels(3), 5);
    return ok ? 0 : 1;
}
