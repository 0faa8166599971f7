#pragma once

#include <cstdint>

namespace quorvane {

enum PixelType : int {
    Empty = 0,
    Rgba = 1,           // red, green, blue, alpha
    RgbaGenerated = 2,  // built in memory; no file loader produces it
    Rgb = 3,            // red, green, blue
    Indexed = 4,        // index into the palette
    Luminance = 5,      // grey level
};

// 4 for Rgba and RgbaGenerated, 3 for Rgb, 1 for Indexed and Luminance, 0 otherwise.
int bytesPerPixel(int pixelType);

// A decoded picture, rows top row first. Owns both buffers.
class Image {
  public:
    Image() = default;
    // Loads `path`; test pixelType for the result (outside 1..5: unusable).
    explicit Image(const char* path);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    // Picks the decoder by the extension after the last '.': "png" or "jpg", any case.
    bool load(const char* path);
    bool loadPng(const char* path);
    bool loadJpeg(const char* path);
    // Reverses the row order in place, for OpenGL's bottom-up textures.
    void flipVertically();

    std::uint32_t* palette = nullptr;  // 256 entries 0x00RRGGBB, Indexed only
    std::uint8_t* pixels = nullptr;
    int height = 0;
    int width = 0;
    int pixelType = Empty;
};

}  // namespace quorvane
