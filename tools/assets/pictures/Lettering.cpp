// move.png and credits.png: light lettering on black for the screen-blended strips.
//
// Both strips are stretched on screen: move.png (4:1) shows at 10:1 and credits.png (8:1) at
// 10:1, so the shapes are laid out in a square-pixel "screen" space and squeezed into the
// texture. The strips are also shown several times smaller than the texture without mipmaps,
// so strokes stay several texels thick and everything gets a light pre-blur against shimmer.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Noise.h"
#include "Pictures.h"

namespace quorvane::pictures {
namespace {

constexpr float pi = 3.14159265f;

// One struct serves both kinds; the builders set whatever a kind does not use to zero. Positions
// and halfWidth are in screen units, before the squeeze.
struct Stroke {
    enum Kind { Segment, Arc } kind;
    float ax, ay, bx, by;  // segment ends, or arc centre (ax, ay) with radius bx
    float a0, a1;          // arc angles, counter-clockwise with y up
    float halfWidth;
    // Brightness of the stroke. Where strokes overlap, rasterise keeps the highest level instead
    // of adding, so crossings do not turn brighter.
    float level;
};

Stroke segment(float ax, float ay, float bx, float by, float hw, float level) {
    return {Stroke::Segment, ax, ay, bx, by, 0, 0, hw, level};
}
Stroke arc(float cx, float cy, float r, float a0, float a1, float hw, float level) {
    return {Stroke::Arc, cx, cy, r, 0, a0, a1, hw, level};
}

// Distance from a point to the centre line of the stroke. Testing it against halfWidth gives the
// line its thickness, with round ends on segments and open arcs.
float distanceTo(const Stroke& s, float x, float y) {
    if (s.kind == Stroke::Segment) {
        float dx = s.bx - s.ax, dy = s.by - s.ay;
        float len2 = dx * dx + dy * dy;
        // Projects the point onto the segment and clamps to its ends. A zero-length segment takes
        // t = 0, which avoids dividing by zero and draws a dot.
        float t = len2 > 0 ? clamp01(((x - s.ax) * dx + (y - s.ay) * dy) / len2) : 0.0f;
        float ex = x - (s.ax + dx * t), ey = y - (s.ay + dy * t);
        return std::sqrt(ex * ex + ey * ey);
    }
    float dx = x - s.ax, dy = s.ay - y;  // y up
    // atan2 gives -pi to pi, so the angle is raised by whole turns until it reaches a0. For the
    // bowl of the u (pi to 2 pi), a point straight below the centre gives -pi/2, becomes 3 pi/2
    // and falls inside. Angles are never lowered, so a0 must not lie below -pi.
    float angle = std::atan2(dy, dx);
    while (angle < s.a0) angle += 2.0f * pi;
    // Within the sweep the nearest point of the arc lies on the same ray from the centre, so the
    // difference of radii is enough.
    if (angle <= s.a1) return std::fabs(std::sqrt(dx * dx + dy * dy) - s.bx);
    auto endDistance = [&](float a) {
        float px = s.ax + s.bx * std::cos(a), py = s.ay - s.bx * std::sin(a);
        return std::hypot(x - px, y - py);
    };
    return std::min(endDistance(s.a0), endDistance(s.a1));
}

// Geometric lower-case letters on an x-height of 2r, centred at cx; baseline at cy + r.
void addLetter(std::vector<Stroke>& out, char c, float cx, float cy, float r, float hw) {
    const float top = cy - r, base = cy + r, lv = 1.0f;
    const float full = 2.0f * pi;
    switch (c) {
        case 'q':
            out.push_back(arc(cx, cy, r, 0, full, hw, lv));
            // The tail ends 0.95 r below the baseline. With r = 27 and cy = 62 that is y = 114.65,
            // which still fits the 128 rows with the stroke's half width added.
            out.push_back(segment(cx + r, top, cx + r, base + r * 0.95f, hw, lv));
            break;
        case 'u':
            out.push_back(segment(cx - r, top, cx - r, cy, hw, lv));
            out.push_back(arc(cx, cy, r, pi, full, hw, lv));
            out.push_back(segment(cx + r, top, cx + r, base, hw, lv));
            break;
        case 'o':
            out.push_back(arc(cx, cy, r, 0, full, hw, lv));
            break;
        case 'r':
            out.push_back(segment(cx - r * 0.55f, top, cx - r * 0.55f, base, hw, lv));
            // The centre is moved right by 0.45 r, so the arc's leftmost point is at cx - 0.55 r
            // and meets the stem. Starting at 0.38 pi leaves the shoulder open on the right.
            out.push_back(arc(cx + r * 0.45f, cy, r, pi * 0.38f, pi, hw, lv));
            break;
        case 'v':
            out.push_back(segment(cx - r * 0.95f, top, cx, base, hw, lv));
            out.push_back(segment(cx, base, cx + r * 0.95f, top, hw, lv));
            break;
        case 'a':
            out.push_back(arc(cx, cy, r, 0, full, hw, lv));
            out.push_back(segment(cx + r, top, cx + r, base, hw, lv));
            break;
        case 'n':
            out.push_back(segment(cx - r, top, cx - r, base, hw, lv));
            out.push_back(arc(cx, cy, r, 0, pi, hw, lv));
            out.push_back(segment(cx + r, cy, cx + r, base, hw, lv));
            break;
        case 'e':
            out.push_back(segment(cx - r, cy, cx + r, cy, hw, lv));
            // Starts at the right end of the bar, runs over the top and round, and stops 0.8
            // radians early to leave the opening below the bar.
            out.push_back(arc(cx, cy, r, 0, full - 0.8f, hw, lv));
            break;
        default:
            break;
    }
}

// Squeezes screen-space shapes into the texture: texel x = screen x * squeeze.
Canvas rasterise(const std::vector<Stroke>& strokes, int width, int height, float squeeze) {
    Canvas mask(width, height, 1);
    // 4 x 4 samples per texel, so edges come out in sixteenths of a stroke's level.
    constexpr int n = 4;
    // Each row writes only its own texels and the strokes are only read, so rows can be done in
    // any order.
    parallelRows(height, [&](int ty) {
        for (int tx = 0; tx < width; ++tx) {
            float sum = 0.0f;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    // Goes from texel back to screen space. With a squeeze of 0.4, texel 256
                    // covers screen x 640 to 642.5; y is not scaled.
                    float x = (float(tx) + (float(i) + 0.5f) / n) / squeeze;
                    float y = float(ty) + (float(j) + 0.5f) / n;
                    float best = 0.0f;
                    for (const Stroke& s : strokes) {
                        // The cheap level test comes first, so strokes that could not raise the
                        // result skip the distance calculation.
                        if (s.level > best && distanceTo(s, x, y) <= s.halfWidth) best = s.level;
                    }
                    sum += best;
                }
            }
            *mask.at(tx, ty) = sum / float(n * n);
        }
    });
    return mask;
}

// Light on black: a tinted core plus a soft halo, after a light anti-shimmer blur.
Canvas glowOnBlack(Canvas mask, float blurX, float blurY, float haloSigma, float haloLevel,
                   const float core[3], const float halo[3]) {
    gaussianBlur(mask, blurX, blurY, false);
    // The halo starts from the mask that is already blurred, and mask itself stays as the sharper
    // core.
    Canvas wide = mask;
    gaussianBlur(wide, haloSigma, haloSigma * 0.5f, false);
    Canvas out(mask.width, mask.height, 3);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            float m = *mask.at(x, y), w = *wide.at(x, y) * haloLevel;
            float* px = out.at(x, y);
            // Core and halo add up and can pass 1: in the name strip red reaches 0.92 + 0.45 *
            // 0.35 = 1.08 where both are full, hence the clamp.
            for (int c = 0; c < 3; ++c) px[c] = clamp01(m * core[c] + w * halo[c]);
        }
    }
    return out;
}

}  // namespace

Canvas makeNameStrip() {
    // Screen space 1280 x 128 squeezed into 512 x 128.
    const float squeeze = 512.0f / 1280.0f;
    std::vector<Stroke> strokes;
    const char* name = "quorvane";
    const float r = 27.0f, cy = 62.0f, hw = 4.5f, pitch = 128.0f;
    // Centres eight letters on x = 640: the first sits at 192 and the last at 1088. The 3.5 is (8
    // - 1) / 2, so a name of another length needs another factor, and a new letter needs a case in
    // addLetter.
    const float first = 640.0f - pitch * 3.5f;
    for (int i = 0; name[i]; ++i) addLetter(strokes, name[i], first + pitch * float(i), cy, r, hw);

    // Hairlines and marks around the name.
    const float line = 2.6f;
    strokes.push_back(segment(24.0f, 12.0f, 1256.0f, 12.0f, line, 0.55f));
    // Starts at x = 259, to the right of the tail of the q at x = 219, which reaches below this
    // line's height.
    strokes.push_back(segment(first + r + 40.0f, 110.0f, 1256.0f, 110.0f, line, 0.55f));
    strokes.push_back(arc(62.0f, cy, 20.0f, 0.0f, 2.0f * pi, line + 0.6f, 0.8f));
    strokes.push_back(segment(30.0f, cy, 94.0f, cy, line, 0.6f));
    // Uprights get 0.6 more half width because the squeeze thins them: 3.2 on each side leaves
    // 2.56 texels, where 2.6 would leave 2.08.
    strokes.push_back(segment(62.0f, cy - 32.0f, 62.0f, cy + 32.0f, line + 0.6f, 0.6f));
    for (int i = 0; i < 5; ++i) {
        float x = 1160.0f + 20.0f * float(i);
        strokes.push_back(segment(x, 12.0f, x, 30.0f - float(i) * 2.0f, line + 0.6f, 0.55f));
    }
    strokes.push_back(segment(1232.0f, 92.0f, 1256.0f, 92.0f, line, 0.7f));
    strokes.push_back(segment(1244.0f, 80.0f, 1244.0f, 104.0f, line + 0.6f, 0.7f));

    const Canvas mask = rasterise(strokes, 512, 128, squeeze);
    const float core[3] = {0.92f, 0.97f, 1.0f};
    const float halo[3] = {0.35f, 0.55f, 0.85f};
    return glowOnBlack(mask, 0.6f, 1.1f, 6.0f, 0.45f, core, halo);
}

Canvas makeCredits(const std::string& fontPath, std::string* error) {
    const std::string text =
        "code \xC2\xB7 synthesised music \xC2\xB7 generated pictures and meshes";
    const int width = 1024, height = 128;
    // 8:1 texture shown at 10:1 would need 0.8; narrower still gives a condensed face that can
    // be set larger in the strip.
    const float squeeze = 0.66f;

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        if (error) *error = "cannot start FreeType";
        return {};
    }
    // From here on the library is open, so a failure has to close it before returning.
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
        if (error) *error = fontPath + ": cannot load the font";
        FT_Done_FreeType(library);
        return {};
    }

    // Decode the UTF-8 text (two-byte sequences are all it needs).
    std::vector<FT_ULong> codes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The middle dot arrives as C2 B7 and decodes to (2 << 6) | 0x37 = 0xB7. Longer sequences
        // are not handled, so the text must stay within two-byte characters.
        if (c >= 0xC0 && i + 1 < text.size()) {
            codes.push_back(
                FT_ULong(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
            ++i;
        } else {
            codes.push_back(c);
        }
    }

    // Size the line to fill the strip with a margin.
    auto lineWidth = [&](int pixelSize) {
        // The size and the transform stay set on the face after the call, and the drawing below
        // relies on that size.
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
        FT_Matrix m{FT_Fixed(squeeze * 65536.0f), 0, 0, 0x10000};
        FT_Set_Transform(face, &m, nullptr);
        long pen = 0;
        for (FT_ULong code : codes) {
            if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
                // The advance has been through the transform too, so it is already squeezed. It is
                // in 1/64 pixel.
                pen += face->glyph->advance.x;
            }
        }
        return float(pen) / 64.0f;
    };
    // Tries sizes downwards until the line fits in 0.94 * 1024 = 962 pixels, and stops at 8
    // whether it fits or not.
    int size = 80;
    while (size > 8 && lineWidth(size) > float(width) * 0.94f) --size;

    Canvas mask(width, height, 1);
    // This call is needed for more than the width: it leaves the face at the chosen size, even
    // when the loop stopped at 8 without measuring that size.
    const float total = lineWidth(size);
    const float capHeight = float(size) * 0.73f;
    // Centres the capitals vertically. For size 40 they are about 29 pixels high and the baseline
    // is round(64 + 14.6) = 79.
    const float baseline = std::round(float(height) * 0.5f + capHeight * 0.5f);
    long pen = long(std::lround((float(width) - total) * 0.5f * 64.0f));
    FT_UInt previous = 0;
    for (FT_ULong code : codes) {
        FT_UInt index = FT_Get_Char_Index(face, code);
        // Index 0 means the font has no such glyph, and previous is also 0 before the first
        // letter; neither is kerned.
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector k;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &k) == 0) {
                // Kerning comes in font units and ignores the transform, so it is scaled and
                // squeezed by hand. At size 40 with 1000 units per em, -100 becomes -4 pixels,
                // squeezed -2.64, or -169 in 1/64 pixel.
                pen += long(std::lround(float(k.x) * float(size) / float(face->units_per_EM) *
                                        squeeze * 64.0f));
            }
        }
        previous = index;
        // Sub-pixel placement through the transform's offset.
        FT_Matrix m{FT_Fixed(squeeze * 65536.0f), 0, 0, 0x10000};
        // Only the fraction of the pen goes into the outline; the whole pixels are added to left
        // below. A pen of 1000 splits into 15 pixels and 40/64.
        FT_Vector delta{pen & 63, 0};
        FT_Set_Transform(face, &m, &delta);
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) !=
            0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int left = int(pen >> 6) + g->bitmap_left;
        // bitmap_top counts upwards from the baseline while rows count downwards, so it is
        // subtracted.
        const int top = int(baseline) - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                int x = left + int(col), y = top + int(row);
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                // Rows are pitch bytes apart, which need not equal the bitmap's width.
                float v = float(bm.buffer[int(row) * bm.pitch + int(col)]) / 255.0f;
                float* px = mask.at(x, y);
                *px = std::min(1.0f, *px + v);
            }
        }
        pen += g->advance.x;
    }
    // The glyph slot belongs to the face and the face to the library, so they are released in this
    // order, once the mask holds all the pixels.
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const float core[3] = {1.0f, 0.96f, 0.90f};
    const float halo[3] = {0.85f, 0.55f, 0.30f};
    return glowOnBlack(mask, 0.6f, 0.8f, 6.0f, 0.22f, core, halo);
}

}  // namespace quorvane::pictures
