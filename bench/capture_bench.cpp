// Cost of turning a read-back 1080p frame into what the encoder or a PNG takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "YuvConverter.h"

using namespace quorvane::capture;

namespace {

constexpr int width = 1920, height = 1080;

// A frame with every channel varying, so no branch or cache effect flatters the converter.
const std::vector<std::uint8_t>& frame() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < p.size(); ++i) {
            p[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        }
        return p;
    }();
    return pixels;
}

void BM_BgraToYuv420_1080p(benchmark::State& state) {
    std::vector<std::uint8_t> yuv;
    for (auto _ : state) {
        bgraToYuv420Bt709({frame().data(), width, height}, width, height, yuv);
        benchmark::DoNotOptimize(yuv.data());
    }
}
BENCHMARK(BM_BgraToYuv420_1080p)->Unit(benchmark::kMillisecond);

void BM_BgraToRgb_1080p(benchmark::State& state) {
    std::vector<std::uint8_t> rgb;
    for (auto _ : state) {
        bgraToRgbTopDown({frame().data(), width, height}, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_BgraToRgb_1080p)->Unit(benchmark::kMillisecond);

}  // namespace
