#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Largest width and height a picture file may declare; anything bigger is refused before
// a byte is allocated.
inline constexpr int maxImageSide = 16384;

// A decoded picture, rows top row first; it owns its pixels and palette.
class Image {
  public:
    Image() = default;
    // Loads `path`; test pixelType for the result (outside 1..5: unusable).
    explicit Image(const char* path);

    // Picks the decoder by the extension after the last '.': "png" or "jpg", any case.
    // Whatever the image held before is released first.
    bool load(const char* path);
    // 8-bit PNG: grey -> Luminance, RGB and RGBA -> Rgba, palette -> Indexed.
    bool loadPng(const char* path);
    // Baseline or progressive JPEG, colour or grey -> Rgb. Damage that costs picture data
    // is a failure; harmless faults load and are named in `warning`.
    bool loadJpeg(const char* path);
    // Reverses the row order in place, for OpenGL's bottom-up textures.
    void flipVertically();
    // Frees both buffers and returns to the empty state.
    void clear();

    std::vector<std::uint32_t> palette;  // 256 entries 0x00RRGGBB, Indexed only
    std::vector<std::uint8_t> pixels;    // width x height x bytesPerPixel(pixelType)
    int height = 0;
    int width = 0;
    int pixelType = Empty;
    // Why the last load failed (one short phrase); empty after a success.
    std::string error;
    // After a success: what the file had wrong that left the picture intact (a JPEG with
    // stray bytes between segments, say); empty for a clean file.
    std::string warning;
};

}  // namespace quorvane
