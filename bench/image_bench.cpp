// Cost of decoding the piece's kinds of picture and of turning one into a texture.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/Image.h"
#include "image/Texture.h"
#include "support/GlTestContext.h"
#include "support/PictureFiles.h"

using namespace quorvane;

namespace {

// At 512 the three ramps just fit a byte: x / 2 and y / 2 reach 255, and (x + y) / 4 reaches 1022
// / 4 = 255. A larger side would wrap in the cast to uint8_t and break the smooth picture.
constexpr int side = 512;

// A smooth 512 x 512 colour picture written once as JPEG and as RGB PNG.
const std::string& pictures() {
    // The static is initialised on the first call, so whichever benchmark runs first writes the
    // files. The benchmarks fetch the path before their loops, which keeps that work out of the
    // timing.
    static const std::string folder = [] {
        const std::string f = test::makeTempFolder("image-bench");
        std::vector<std::uint8_t> rgb;
        std::vector<int> samples;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                for (int v : {x / 2, y / 2, (x + y) / 4}) {
                    rgb.push_back(static_cast<std::uint8_t>(v));
                    samples.push_back(v);
                }
            }
        }
        test::writeJpegFile(f + "/picture.jpg", side, side, 3, rgb);
        test::writePngFile(f + "/picture.png", side, side, PNG_COLOR_TYPE_RGB, 8, samples);
        return f;
    }();
    return folder;
}

void BM_LoadJpeg512(benchmark::State& state) {
    const std::string path = pictures() + "/picture.jpg";
    for (auto _ : state) {
        // The Image lives for one iteration, so its destructor is timed along with the load.
        Image image(path.c_str());
        benchmark::DoNotOptimize(image.pixels);
    }
}
BENCHMARK(BM_LoadJpeg512)->Unit(benchmark::kMillisecond);

void BM_LoadPngRgb512(benchmark::State& state) {
    const std::string path = pictures() + "/picture.png";
    for (auto _ : state) {
        Image image(path.c_str());
        benchmark::DoNotOptimize(image.pixels);
    }
}
BENCHMARK(BM_LoadPngRgb512)->Unit(benchmark::kMillisecond);

void BM_LoadTextureJpeg512(benchmark::State& state) {
    // Texture calls need a current context, so it is created before the loop and outlives every
    // texture made there. Nothing is drawn, so its size is unimportant.
    test::GlTestContext context(64, 64);
    if (!context.ok()) {
        state.SkipWithError(context.error().c_str());
        return;
    }
    const std::string path = pictures() + "/picture.jpg";
    for (auto _ : state) {
        auto texture = loadTexture(path.c_str());
        benchmark::DoNotOptimize(texture.get());
        // The GL name is deleted off the clock while its owner still exists. The owner itself is
        // destroyed at the end of the iteration, after timing has resumed.
        state.PauseTiming();
        if (texture) glDeleteTextures(1, &texture->glName);  // the benchmark's own cleanup
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadTextureJpeg512)->Unit(benchmark::kMillisecond);

}  // namespace
