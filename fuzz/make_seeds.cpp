// Writes the fuzzer's seed corpus into the folder given: one small valid file per kind of
// picture the loaders meet, accepted and refused alike.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/PictureFiles.h"

using namespace quorvane::test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    bool ok = true;
    struct Png {
        int type, channels, depth;
        bool interlaced;
    };
    const Png pngs[] = {
        {PNG_COLOR_TYPE_GRAY, 1, 8, false},       {PNG_COLOR_TYPE_GRAY, 1, 1, false},
        {PNG_COLOR_TYPE_GRAY, 1, 16, false},      {PNG_COLOR_TYPE_RGB, 3, 8, false},
        {PNG_COLOR_TYPE_RGB, 3, 8, true},         {PNG_COLOR_TYPE_RGB, 3, 16, false},
        {PNG_COLOR_TYPE_PALETTE, 1, 8, false},    {PNG_COLOR_TYPE_PALETTE, 1, 4, false},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 2, 8, false}, {PNG_COLOR_TYPE_RGB_ALPHA, 4, 8, false},
        {PNG_COLOR_TYPE_RGB_ALPHA, 4, 8, true}};
    int n = 0;
    for (const Png& p : pngs) {
        const int w = 7, h = 5;
        std::vector<int> samples;
        for (int i = 0; i < w * h * p.channels; ++i) samples.push_back((i * 37) % (1 << p.depth));
        ok &= writePngFile(out + "/seed" + std::to_string(n++) + ".png", w, h, p.type, p.depth,
                           samples, p.interlaced);
    }
    for (int channels : {1, 3}) {
        for (bool progressive : {false, true}) {
            const int w = 17, h = 9;
            std::vector<std::uint8_t> pixels;
            for (int i = 0; i < w * h * channels; ++i)
                pixels.push_back(static_cast<std::uint8_t>(i * 13));
            ok &= writeJpegFile(out + "/seed" + std::to_string(n++) + ".jpg", w, h, channels,
                                pixels, progressive);
        }
    }
    return ok ? 0 : 1;
}
