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
// The most pixels a picture file may declare: 4096 x 4096, sixteen times the piece's largest
// picture (1024 x 1024). Decoded, that is at most 64 MiB (four bytes a pixel); a file that
// declares more is refused from its header, and the rows of one that declares less are
// allocated as its data arrives, so a short file with a large header costs little.
inline constexpr long maxImagePixels = 4096L * 4096L;
// What the JPEG decoder may hold besides the picture: a progressive file keeps every
// coefficient until its last scan, two bytes for each of up to three samples a pixel, and a
// little more goes to its row buffers. Beyond that the file is refused.
inline constexpr long maxJpegDecoderBytes = 7 * maxImagePixels;

// A decoded picture, rows top row first; it owns its pixels and palette.
class Image {
  public:
    Image() = default;
    // Loads `path`; test pixelType for the result (outside 1..5: unusable). Only a regular
    // file is opened, never waiting on it: a folder, a named pipe or a device is refused at
    // once.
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
    // Why the last load failed, in a person's words, with the decoder's own message after them
    // in brackets where it has one; empty after a success.
    std::string error;
    // After a success: what the file had wrong that left the picture intact (a JPEG with
    // stray bytes between segments, say); empty for a clean file.
    std::string warning;
};

}  // namespace quorvane
