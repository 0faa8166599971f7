// Draws the settings dialog's banner (351 x 22): the piece's name in light letters on a dark
// band, and writes it as a C++ table of RGB pixels.
//
//   quorvane-banner FONT.ttf OUT.cpp

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

constexpr int width = 351;
constexpr int height = 22;
constexpr const char* name = "q u o r v a n e";

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Coverage of the name, one float per pixel.
bool drawName(const char* fontPath, std::vector<float>& coverage) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face;
    if (FT_New_Face(library, fontPath, 0, &face) != 0) {
        FT_Done_FreeType(library);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, 15);
    // Measure first, to centre the line.
    int advance = 0;
    for (const char* c = name; *c; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_DEFAULT) == 0) {
            advance += static_cast<int>(face->glyph->advance.x >> 6) + 1;
        }
    }
    int penX = (width - advance) / 2;
    // Lowercase letters without ascenders sit in the middle of the band.
    const int baseline = 15;
    for (const char* c = name; *c; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = penX + g->bitmap_left + static_cast<int>(col);
                const int y = baseline - g->bitmap_top + static_cast<int>(row);
                if (x < 0 || x >= width || y < 0 || y >= height) continue;
                float& cov = coverage[static_cast<std::size_t>(y * width + x)];
                cov = std::max(cov, bm.buffer[row * bm.pitch + col] / 255.0f);
            }
        }
        penX += static_cast<int>(g->advance.x >> 6) + 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

constexpr const char* usage =
    "usage: quorvane-banner FONT.ttf OUT.cpp\n"
    "\n"
    "Draws the settings dialog's banner (351 x 22) with the font and writes it as a C++ table\n"
    "of RGB pixels, compiled into the player.\n"
    "\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
    quorvane::cli::CommandLine line("quorvane-banner", usage, {});
    if (const auto code = line.parse(argc, argv)) return *code;
    if (line.operands().size() != 2) return line.refuse("give FONT.ttf and OUT.cpp (see --help)");
    const std::string font = line.operands()[0], target = line.operands()[1];
    std::vector<float> coverage(static_cast<std::size_t>(width * height), 0.0f);
    if (!drawName(font.c_str(), coverage)) return line.fail("cannot read the font " + font);

    const Rgb deep{0.02f, 0.03f, 0.08f}, dusk{0.10f, 0.14f, 0.30f}, ink{0.92f, 0.94f, 1.0f},
        accent{0.95f, 0.55f, 0.20f};
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A dark band, lighter towards the middle; a thin warm line along the foot.
            const float across = std::fabs(x - (width - 1) / 2.0f) / ((width - 1) / 2.0f);
            Rgb c = mix(dusk, deep, std::pow(across, 0.7f));
            if (y == height - 2) c = mix(c, accent, 0.85f * (1.0f - across * across));
            c = mix(c, ink, coverage[static_cast<std::size_t>(y * width + x)]);
            for (float v : {c.r, c.g, c.b}) {
                rgb.push_back(
                    static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)));
            }
        }
    }

    // Written beside the target and renamed, so a failed run leaves no half-written source.
    const std::string partial = target + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (!out) return line.fail("cannot write " + target);
    std::fprintf(out,
                 "// Made by quorvane-banner; do not edit.\n#include \"player/Banner.h\"\n\n"
                 "namespace quorvane {\n\nconst int bannerWidth = %d;\nconst int bannerHeight = "
                 "%d;\nconst std::uint8_t bannerRgb[] = {\n",
                 width, height);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        std::fprintf(out, "%u,%s", rgb[i], (i % 24 == 23) ? "\n" : "");
    }
    std::fprintf(out, "};\n\n}  // namespace quorvane\n");
    const bool ok = std::fclose(out) == 0 && std::rename(partial.c_str(), target.c_str()) == 0;
    if (!ok) return line.fail("cannot write " + target);
    return quorvane::cli::exitDone;
}
