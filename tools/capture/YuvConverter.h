#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane::capture {

// A frame as OpenGL hands it back: 4 bytes per pixel in B, G, R, A order, bottom row first.
struct BgraFrame {
    const std::uint8_t* pixels = nullptr;
    int width = 0, height = 0;
};

// Planar 4:2:0 (Y, then Cb and Cr at half width and height, rounded up) of a width x height
// picture: the layout of yuv420p and of YUV4MPEG2's C420jpeg.
std::size_t yuv420Size(int width, int height);

// Converts the top-left width x height of `frame` (width, height no larger than the frame's)
// to Y'CbCr 4:2:0 with the BT.709 matrix at limited range (Y' 16..235, Cb and Cr 16..240),
// top row first. Chroma is sited left (MPEG-2 style, as H.264 assumes untagged): each sample
// lies on an even column, between two rows, and weighs that column's two pixels by 2 and
// their left and right neighbours by 1.
void bgraToYuv420Bt709(const BgraFrame& frame, int width, int height,
                       std::vector<std::uint8_t>& yuv);

// The same frame as RGB, top row first, for PNG files.
void bgraToRgbTopDown(const BgraFrame& frame, std::vector<std::uint8_t>& rgb);

}  // namespace quorvane::capture
