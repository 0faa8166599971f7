// Draws the printable ASCII characters of a monospaced font into one coverage picture and
// writes it, with each character's place and metrics, as a C++ table (src/player/FontAtlas.h).
//
//   quorvane-fontatlas FONT.ttf OUT.cpp

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

constexpr int atlasWidth = 256;
constexpr int atlasHeight = 144;
constexpr int pixelSize = 16;
constexpr int columns = 16;
constexpr int first = 32, last = 126;

struct Glyph {
    int x = 0, y = 0, width = 0, height = 0, left = 0, top = 0;
};

struct Atlas {
    std::vector<std::uint8_t> coverage =
        std::vector<std::uint8_t>(static_cast<std::size_t>(atlasWidth * atlasHeight), 0);
    std::vector<Glyph> glyphs;
    int advance = 0, lineHeight = 0, ascent = 0;
};

bool drawAtlas(const char* fontPath, Atlas& atlas, std::string& error) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        error = "cannot start FreeType";
        return false;
    }
    FT_Face face;
    if (FT_New_Face(library, fontPath, 0, &face) != 0) {
        FT_Done_FreeType(library);
        error = std::string("cannot read the font ") + fontPath;
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, pixelSize);
    atlas.ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    atlas.lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    // One cell per character, with a pixel of room around it so linear filtering never
    // reaches a neighbour.
    const int cellWidth = atlasWidth / columns;
    const int cellHeight = atlas.lineHeight + 3;
    bool fits = true;
    for (int c = first; c <= last && fits; ++c) {
        Glyph g;
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) {
            atlas.glyphs.push_back(g);
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        if (c == 'M') atlas.advance = static_cast<int>(slot->advance.x >> 6);
        const int i = c - first;
        g.x = (i % columns) * cellWidth + 1;
        g.y = (i / columns) * cellHeight + 1;
        g.width = std::min(static_cast<int>(bm.width), cellWidth - 2);
        g.height = std::min(static_cast<int>(bm.rows), cellHeight - 2);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        if (g.y + cellHeight > atlasHeight) fits = false;
        for (int row = 0; row < g.height && fits; ++row) {
            for (int col = 0; col < g.width; ++col) {
                atlas.coverage[static_cast<std::size_t>((g.y + row) * atlasWidth + g.x + col)] =
                    bm.buffer[row * bm.pitch + col];
            }
        }
        atlas.glyphs.push_back(g);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!fits) error = "the characters do not fit the atlas";
    if (fits && atlas.advance <= 0) error = "the font has no 'M'";
    return error.empty();
}

constexpr const char* usage =
    "usage: quorvane-fontatlas FONT.ttf OUT.cpp\n"
    "\n"
    "Draws the printable ASCII characters of a monospaced font into a coverage atlas and\n"
    "writes it as a C++ table, compiled into the player for its overlay and control bar.\n"
    "\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
    quorvane::cli::CommandLine line("quorvane-fontatlas", usage, {});
    if (const auto code = line.parse(argc, argv)) return *code;
    if (line.operands().size() != 2) return line.refuse("give FONT.ttf and OUT.cpp (see --help)");
    const std::string font = line.operands()[0], target = line.operands()[1];
    Atlas atlas;
    std::string error;
    if (!drawAtlas(font.c_str(), atlas, error)) {
        std::fprintf(stderr, "quorvane-fontatlas: %s\n", error.c_str());
        return 1;
    }

    // Written beside the target and renamed, so a failed run leaves no half-written source.
    const std::string partial = target + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "quorvane-fontatlas: cannot write %s\n", target.c_str());
        return 1;
    }
    std::fprintf(out,
                 "// Made by quorvane-fontatlas; do not edit.\n#include \"player/FontAtlas.h\"\n\n"
                 "namespace quorvane {\n\nconst int fontAtlasWidth = %d;\n"
                 "const int fontAtlasHeight = %d;\nconst int fontAtlasAdvance = %d;\n"
                 "const int fontAtlasLineHeight = %d;\nconst int fontAtlasAscent = %d;\n"
                 "const AtlasGlyph fontAtlasGlyphs[95] = {\n",
                 atlasWidth, atlasHeight, atlas.advance, atlas.lineHeight, atlas.ascent);
    for (const Glyph& g : atlas.glyphs) {
        std::fprintf(out, "    {%d, %d, %d, %d, %d, %d},\n", g.x, g.y, g.width, g.height, g.left,
                     g.top);
    }
    std::fprintf(out, "};\nconst std::uint8_t fontAtlasCoverage[] = {\n");
    for (std::size_t i = 0; i < atlas.coverage.size(); ++i) {
        std::fprintf(out, "%u,%s", atlas.coverage[i], (i % 32 == 31) ? "\n" : "");
    }
    std::fprintf(out, "};\n\n}  // namespace quorvane\n");
    const bool ok = std::fclose(out) == 0 && std::rename(partial.c_str(), target.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "quorvane-fontatlas: cannot write %s\n", target.c_str());
    return ok ? 0 : 1;
}
