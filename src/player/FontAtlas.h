#pragma once

// The overlay's and the control bar's font: the printable ASCII characters of a monospaced
// font, drawn at build time by tools/assets/font into one coverage picture.

#include <cstdint>

namespace quorvane {

struct AtlasGlyph {
    std::uint16_t x, y;          // top left in the atlas
    std::uint8_t width, height;  // of the drawn part
    std::int8_t left, top;       // from the pen to the drawn part's left edge, baseline to top
};

extern const int fontAtlasWidth;
extern const int fontAtlasHeight;
// Coverage 0..255, fontAtlasWidth * fontAtlasHeight bytes, top row first.
extern const std::uint8_t fontAtlasCoverage[];
// Characters ' ' (32) to '~' (126), in order.
extern const AtlasGlyph fontAtlasGlyphs[95];
// Every character's advance, and the line's height and ascent, in atlas pixels.
extern const int fontAtlasAdvance;
extern const int fontAtlasLineHeight;
extern const int fontAtlasAscent;

}  // namespace quorvane
