#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvane::pictures {

// A picture being made: `channels` floats per pixel, rows top first, values 0..1 when written.
struct Canvas {
    Canvas() = default;
    Canvas(int w, int h, int c)
        : width(w), height(h), channels(c), data(std::size_t(w) * h * c, 0.0f) {}

    float* at(int x, int y) { return &data[(std::size_t(y) * width + x) * channels]; }
    const float* at(int x, int y) const { return &data[(std::size_t(y) * width + x) * channels]; }
    // Mean of the colour channels (alpha excluded) over the whole picture.
    double meanLevel() const;

    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> data;
};

// 8-bit samples, clamped and rounded.
std::vector<std::uint8_t> toBytes(const Canvas& canvas);

// Baseline JPEG (channels 1 or 3), no chroma subsampling.
bool writeJpeg(const std::string& path, const Canvas& canvas, int quality, std::string* error);
// 8-bit grey, RGB or RGBA PNG by the canvas's channel count.
bool writePngCanvas(const std::string& path, const Canvas& canvas, std::string* error);

// Runs body(row) for every row in 0..rows-1 on a few threads. Rows are independent, so the
// result does not depend on the scheduling.
void parallelRows(int rows, const std::function<void(int)>& body);

// Separable Gaussian blur of every channel; `wrap` makes it periodic (tiling textures).
void gaussianBlur(Canvas& canvas, float sigmaX, float sigmaY, bool wrap);

}  // namespace quorvane::pictures
