/*
 * Draws what lies over the picture with fixed-function GL: the control bar with its storyboard
 * preview, the brief marks, the help page and the study overlay. It can also copy the picture into
 * a texture and show it again. The entry points build a PixelSpace, which saves the GL state, sets
 * up top-down pixel coordinates and restores everything when it goes out of scope. Shapes are
 * drawn with texturing off and text with the font texture bound, so the methods switch between the
 * two. Textures are made on first use and kept by name until forget drops them.
 */
#include "player/HudDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gl/Extensions.h"
#include "gl/GlApi.h"
#include "gl/Viewport.h"
#include "image/Texture.h"
#include "piece/DemoScript.h"
#include "player/FontAtlas.h"
#include "player/Storyboard.h"

// Not every GL header names these state queries.
#ifndef GL_TEXTURE_BINDING_2D
#define GL_TEXTURE_BINDING_2D 0x8069
#endif
#ifndef GL_BLEND_SRC_RGB
#define GL_BLEND_SRC_RGB 0x80C9
#endif
#ifndef GL_BLEND_DST_RGB
#define GL_BLEND_DST_RGB 0x80C8
#endif
#ifndef GL_CURRENT_COLOR
#define GL_CURRENT_COLOR 0x0B00
#endif

namespace quorvane {

namespace {

// Not premultiplied: setColour scales only the alpha by the opacity, which matches the SRC_ALPHA,
// ONE_MINUS_SRC_ALPHA blending that PixelSpace sets.
struct Colour {
    float r, g, b, a;
};

constexpr Colour panel{0.0f, 0.0f, 0.0f, 0.72f};
constexpr Colour ink{0.95f, 0.95f, 0.95f, 1.0f};
constexpr Colour dim{0.55f, 0.58f, 0.65f, 1.0f};
constexpr Colour accent{1.0f, 0.62f, 0.2f, 1.0f};
constexpr Colour warning{1.0f, 0.3f, 0.25f, 1.0f};

// Pixel coordinates over the whole drawable, top row 0, blending on, no depth, lighting or
// texturing beyond unit 0's own; the state the piece's effects left is put back when it goes.
class PixelSpace {
  public:
    // Everything is read before anything is changed, since the destructor can only put back what
    // was saved here. A GL context has to be current both here and at the end of the scope.
    PixelSpace(int width, int height) {
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        // The RGB factors: the ones WebGL knows too; the piece sets both with glBlendFunc.
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // Tested as a pointer: without multitexturing it is null, and only the single unit is
        // saved and restored.
        if (gl::glActiveTextureARB) {
            glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
            // Counts down so that unit 0 is saved last and stays active. The drawing code binds
            // and enables textures without choosing a unit, so it depends on this.
            for (int unit = 1; unit >= 0; --unit) {
                gl::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0 + unit));
                saveUnit(units[unit]);
            }
        } else {
            saveUnit(units[0]);
        }
        // All the states are recorded first, then switched off, and blending alone comes back on.
        // Blending is in the list too, so its earlier state is restored like the others.
        for (std::size_t i = 0; i < std::size(caps); ++i) enabled[i] = glIsEnabled(caps[i]);
        for (const GLenum cap : caps) glDisable(cap);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        // Pushed rather than overwritten, so the matrices of the piece survive; each push here has
        // its pop in the destructor.
        glPushMatrix();
        glLoadIdentity();
        // Bottom and top are swapped, height before 0, which makes y grow downwards as it does in
        // the layout boxes.
        glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    // A copy would run the destructor twice and pop matrices that were never pushed.
    PixelSpace(const PixelSpace&) = delete;
    PixelSpace& operator=(const PixelSpace&) = delete;
    ~PixelSpace() {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        // Only after both pops, which need to select the matrix modes themselves.
        glMatrixMode(static_cast<GLenum>(matrixMode));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        for (std::size_t i = 0; i < std::size(caps); ++i) {
            if (enabled[i]) {
                glEnable(caps[i]);
            } else {
                glDisable(caps[i]);
            }
        }
        glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
        glColor4f(colour[0], colour[1], colour[2], colour[3]);
        if (gl::glActiveTextureARB) {
            for (int unit = 0; unit <= 1; ++unit) {
                gl::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0 + unit));
                restoreUnit(units[unit]);
            }
            // Last, because restoring the units has to make each of them active in turn.
            gl::glActiveTextureARB(static_cast<GLenum>(activeUnit));
        } else {
            restoreUnit(units[0]);
        }
    }

  private:
    // What is kept for one texture unit: the 2D texture bound and the on or off state of each
    // entry in unitCaps, in the same order.
    struct Unit {
        GLint texture = 0;
        GLboolean enabled[3] = {};
    };
    static constexpr GLenum unitCaps[3] = {GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T};
    static constexpr GLenum caps[] = {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING};

    // Unit 0 ends up the active one with nothing on: the overlay turns texturing on itself.
    static void saveUnit(Unit& u) {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &u.texture);
        for (int i = 0; i < 3; ++i) {
            u.enabled[i] = glIsEnabled(unitCaps[i]);
            glDisable(unitCaps[i]);
        }
    }
    static void restoreUnit(const Unit& u) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(u.texture));
        for (int i = 0; i < 3; ++i) {
            if (u.enabled[i]) {
                glEnable(unitCaps[i]);
            } else {
                glDisable(unitCaps[i]);
            }
        }
    }

    GLint viewport[4] = {};
    GLint matrixMode = GL_MODELVIEW;
    GLint blendSrc = GL_ONE, blendDst = GL_ZERO;
    GLfloat colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GLint activeUnit = GL_TEXTURE0;
    Unit units[2];
    GLboolean enabled[std::size(caps)] = {};
};

void setColour(Colour c, double opacity) {
    glColor4f(c.r, c.g, c.b, c.a * static_cast<float>(opacity));
}

// Expects texturing to be off, otherwise the fill would be multiplied by the bound texture. Leaves
// the current colour changed, so later drawing has to set its own.
void fillBox(double x, double y, double w, double h, Colour c, double opacity) {
    setColour(c, opacity);
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    glBegin(GL_QUADS);
    glVertex2f(fx, fy);
    glVertex2f(fx, fy + fh);
    glVertex2f(fx + fw, fy + fh);
    glVertex2f(fx + fw, fy);
    glEnd();
}

void fillBox(const Box& b, Colour c, double opacity) {
    fillBox(b.x, b.y, b.width, b.height, c, opacity);
}

// Exact for drawText, because the font is monospaced and drawText advances by one cell for every
// byte, drawn or not.
double textWidth(const std::string& text, double scale) {
    return static_cast<double>(text.size()) * fontAtlasAdvance * scale;
}

double lineHeight(double scale) { return fontAtlasLineHeight * scale; }

// One line of text with its top left at x, y; the font texture must be bound and enabled.
void drawText(const std::string& text, double x, double y, double scale, Colour c, double opacity) {
    setColour(c, opacity);
    const double baseline = y + fontAtlasAscent * scale;
    const float su = 1.0f / static_cast<float>(fontAtlasWidth);
    const float sv = 1.0f / static_cast<float>(fontAtlasHeight);
    glBegin(GL_QUADS);
    double pen = x;
    for (const char ch : text) {
        // Through unsigned char, so bytes above 127 don't turn negative where char is signed.
        const int code = static_cast<unsigned char>(ch);
        // The space has nothing to draw, and bytes outside the printable range have no entry in
        // the table. Both still move the pen below. 'A', 65, uses entry 33.
        if (code > 32 && code < 127) {
            const AtlasGlyph& g = fontAtlasGlyphs[code - 32];
            // The glyph's left counts rightwards from the pen and its top upwards from the
            // baseline, hence the plus here and the minus for y.
            const auto x0 = static_cast<float>(pen + g.left * scale);
            const auto y0 = static_cast<float>(baseline - g.top * scale);
            const auto x1 = x0 + static_cast<float>(g.width * scale);
            const auto y1 = y0 + static_cast<float>(g.height * scale);
            const float u0 = g.x * su, v0 = g.y * sv;
            const float u1 = (g.x + g.width) * su, v1 = (g.y + g.height) * sv;
            glTexCoord2f(u0, v0);
            glVertex2f(x0, y0);
            glTexCoord2f(u0, v1);
            glVertex2f(x0, y1);
            glTexCoord2f(u1, v1);
            glVertex2f(x1, y1);
            glTexCoord2f(u1, v0);
            glVertex2f(x1, y0);
        }
        pen += fontAtlasAdvance * scale;
    }
    glEnd();
}

}  // namespace

HudPainter::~HudPainter() = default;

// For a lost or replaced context. The names are only set to 0, not deleted, since in a new context
// the same numbers could belong to other textures.
void HudPainter::forget() {
    fontTexture = 0;
    pictureTexture = 0;
    // Memory only; its GL object went with the context. Loaded again when next needed.
    storyboard.reset();
    // Allows one more attempt at loading; without this the preview would stay away for good after
    // a context change.
    storyboardTried = false;
    keptWidth = keptHeight = 0;
}

// Uploads the font once and returns early afterwards. It leaves the font bound only on that first
// call, so callers bind fontTexture themselves before drawing text. Called inside a PixelSpace,
// which puts back the binding it disturbs.
bool HudPainter::prepareFont() {
    if (fontTexture != 0) return true;
    // White, with the coverage as alpha: the colour comes from glColor.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(fontAtlasWidth * fontAtlasHeight) * 4);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = fontAtlasCoverage[i];
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are four bytes per pixel, so they meet this alignment at any atlas width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, fontAtlasWidth, fontAtlasHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    fontTexture = name;
    return true;
}

// Copies whatever the framebuffer holds at this moment, so it has to run after the picture is
// drawn and before anything is laid over it. Only the letterboxed band is kept, not the black
// around it.
void HudPainter::keepPicture(int width, int height) {
    const PixelSpace space(width, height);
    const Viewport band = letterboxViewport(width, height);
    if (pictureTexture == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        pictureTexture = name;
        // Forces the allocation below for the new name: glCopyTexSubImage2D can only write into
        // storage that already exists.
        keptWidth = keptHeight = 0;
    }
    glBindTexture(GL_TEXTURE_2D, pictureTexture);
    if (keptWidth != width || keptHeight != height) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // RGB: a copy may not ask for more than the framebuffer has (the page's has no alpha).
        std::vector<std::uint8_t> black(static_cast<std::size_t>(band.width) * band.height * 3);
        // Three bytes per pixel seldom fill a multiple of four: a row of 853 pixels is 2559 bytes.
        // With the default alignment GL would expect padding and read past the end of the vector.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, band.width, band.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     black.data());
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, band.x, band.y, band.width, band.height);
    // The whole drawable's size, not the band's, is the key that drawKeptPicture compares.
    keptWidth = width;
    keptHeight = height;
}

// Returns false, with nothing drawn or cleared, when there is no copy or the drawable has changed
// size since, so the caller knows it must draw the picture itself.
bool HudPainter::drawKeptPicture(int width, int height) {
    if (pictureTexture == 0 || width != keptWidth || height != keptHeight) return false;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const PixelSpace space(width, height);
    const Viewport band = letterboxViewport(width, height);
    const auto x0 = static_cast<float>(band.x);
    // The viewport's y counts from the bottom, so it is turned over: with height 700, band.y 40
    // and band.height 600 the top is at row 60.
    const auto y0 = static_cast<float>(height - band.y - band.height);
    const auto x1 = x0 + static_cast<float>(band.width);
    const auto y1 = y0 + static_cast<float>(band.height);
    // PixelSpace turned blending on; the copy should replace what is there. White, set below,
    // keeps the texture's own colours where the environment modulates.
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, pictureTexture);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The texture's first row is the band's bottom one.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x0, y0);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x0, y1);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x1, y1);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x1, y0);
    glEnd();
    return true;
}

namespace {

// Play, a triangle pointing right, and pause, two bars, in a square of half side r at cx, cy.
void playGlyph(double cx, double cy, double r, double op) {
    // The tip is at cx + r but the back edge at cx - 0.8 r, which keeps the triangle from looking
    // shifted to the left.
    setColour(ink, op);
    glBegin(GL_TRIANGLES);
    glVertex2f(static_cast<float>(cx - r * 0.8), static_cast<float>(cy - r));
    glVertex2f(static_cast<float>(cx - r * 0.8), static_cast<float>(cy + r));
    glVertex2f(static_cast<float>(cx + r), static_cast<float>(cy));
    glEnd();
}

void pauseGlyph(double cx, double cy, double r, double op) {
    // The bars span -0.8 r to -0.25 r and 0.25 r to 0.8 r, so they are symmetrical about cx with a
    // gap of half r.
    fillBox(cx - r * 0.8, cy - r, r * 0.55, 2 * r, ink, op);
    fillBox(cx + r * 0.25, cy - r, r * 0.55, 2 * r, ink, op);
}

// A speaker, with waves for the level or a cross when muted, and the slider beside it.
void drawVolumeControls(const BarLayout& l, const BarState& s, double op) {
    const double px = l.cssPixel;
    const Box& m = l.mute;
    const double cx = m.x + m.width / 2, cy = m.y + m.height / 2, r = m.height * 0.2;
    fillBox(cx - r * 1.2, cy - r * 0.4, r * 0.6, r * 0.8, ink, op);
    setColour(ink, op);
    glBegin(GL_TRIANGLES);
    glVertex2f(static_cast<float>(cx - r * 0.7), static_cast<float>(cy - r * 0.4));
    glVertex2f(static_cast<float>(cx - r * 0.7), static_cast<float>(cy + r * 0.4));
    glVertex2f(static_cast<float>(cx + r * 0.1), static_cast<float>(cy + r));
    glVertex2f(static_cast<float>(cx - r * 0.7), static_cast<float>(cy - r * 0.4));
    glVertex2f(static_cast<float>(cx + r * 0.1), static_cast<float>(cy + r));
    glVertex2f(static_cast<float>(cx + r * 0.1), static_cast<float>(cy - r));
    glEnd();
    const double thick = std::max(1.0, 2 * px);
    // Muting empties the slider and moves its knob to the left end without touching s.volume, so
    // the level comes back when the sound does.
    const double level = s.muted ? 0.0 : s.volume;
    if (s.muted) {
        // A cross where the waves would be.
        for (int i = 0; i < 9; ++i) {
            // Nine small squares along each diagonal, from -0.5 r to 0.5 r in steps of 0.125 r,
            // stand in for slanted lines.
            const double d = (i - 4) * r * 0.125;
            fillBox(cx + r * 0.6 + d, cy + d - thick / 2, thick, thick, warning, op);
            fillBox(cx + r * 0.6 + d, cy - d - thick / 2, thick, thick, warning, op);
        }
    } else {
        // One wave for any sound, two above half, three at full.
        for (int wave = 0; wave < 3; ++wave) {
            // The thresholds are 0, 0.5 and 1. A level of 0.4 stops at the second wave and shows
            // one, 0.5 shows two, and only 1 reaches three.
            if (level <= 0.0 || level < wave * 0.5) break;
            const double h = r * (0.6 + 0.5 * wave);
            fillBox(cx + r * (0.4 + 0.35 * wave), cy - h / 2, thick, h, ink, op);
        }
    }
    const Box& v = l.volumeTrack;
    // In a narrow band the slider has no room, and the speaker stands alone.
    if (v.width <= 0.0) return;
    fillBox(v, dim, op * 0.6);
    fillBox(v.x, v.y, l.xAtVolume(level) - v.x, v.height, ink, op);
    fillBox(l.xAtVolume(level) - 5 * px, v.y + v.height / 2 - 5 * px, 10 * px, 10 * px, ink, op);
}

}  // namespace

// Draws from the layout alone and decides nothing about input, so what is seen lies exactly where
// Controls hit-tests. All untextured shapes come first, then the text, then the label and preview
// for the pointed time. A fully faded bar returns before any GL state is read.
void HudPainter::drawBar(const ScreenLayout& screen, const BarState& s,
                         std::span<const double> scenes, const ScreenView& view) {
    const BarLayout& l = screen.bar;
    if (s.opacity <= 0.0 || l.bar.width <= 0.0) return;
    const double op = s.opacity;
    const double px = l.cssPixel;
    const PixelSpace space(view.width, view.height);
    prepareFont();
    fillBox(l.bar, panel, op);

    // The seek bar: what has been played, what is to come, the scene starts, the playhead
    // (under the pointer while it is dragged).
    const Box& t = l.track;
    // During a drag the playhead follows the pointer although s.time still runs on, because the
    // seek comes only on release. Merely hovering sets pointedTime without moving the playhead.
    const double at = l.xAt(s.dragging && s.pointedTime ? *s.pointedTime : s.time);
    fillBox(t.x, t.y, t.width, t.height, dim, op * 0.6);
    fillBox(t.x, t.y, at - t.x, t.height, accent, op);
    for (const double start : scenes) {
        // A scene that starts at 0 would only put a mark on the track's left end.
        if (start <= 0.0) continue;
        fillBox(l.xAt(start) - px, t.y - 4 * px, std::max(1.0, 2 * px), t.height + 8 * px, ink,
                op * 0.75);
    }
    fillBox(at - 6 * px, t.y + t.height / 2 - 6 * px, 12 * px, 12 * px, ink, op);

    // Play (a triangle) while paused, pause (two bars) while playing.
    const Box& b = l.playPause;
    const double cx = b.x + b.width / 2, cy = b.y + b.height / 2, r = b.height * 0.25;
    if (screen.playButton == PlayButton::Play) {
        playGlyph(cx, cy, r, op);
    } else {
        pauseGlyph(cx, cy, r, op);
    }
    // Fullscreen: four corners that point out (enter) or in (leave).
    const Box& f = l.fullscreen;
    const double fx = f.x + f.width / 2, fy = f.y + f.height / 2, fr = f.height * 0.22;
    const bool leave = screen.fullscreenButton == FullscreenButton::Leave;
    // Leaving, the corners sit nearer the middle and their arms run out to where entering's
    // corners are.
    const double arm = fr * (leave ? 0.6 : 0.7), thick = std::max(1.0, 2 * px);
    // With fr at 10, entering puts the corners 10 from the middle with arms running 7 inwards, to
    // 3. Leaving puts them 4 from the middle with arms running 6 outwards, to 10.
    const double reach = leave ? fr - arm : fr;
    const int along = leave ? 1 : -1;
    for (const int sx : {-1, 1}) {
        for (const int sy : {-1, 1}) {
            const double ex = fx + sx * reach, ey = fy + sy * reach;
            // The arm may run left or right of its corner, while fillBox gets its left edge and a
            // positive width; min picks that edge. The next line does the same for the upright
            // arm.
            fillBox(std::min(ex, ex + along * sx * arm), ey - thick / 2, arm, thick, ink, op);
            fillBox(ex - thick / 2, std::min(ey, ey + along * sy * arm), thick, arm, ink, op);
        }
    }
    if (s.overlayShown) fillBox(l.overlay, {1.0f, 1.0f, 1.0f, 0.15f}, op);
    drawVolumeControls(l, s, op);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    const double scale = px;
    const double textY = l.bar.y + (l.bar.height - lineHeight(scale)) / 2;
    char text[48];
    // Bounded by the buffer's size, so a long number is cut rather than written past the end. The
    // buffer is reused for the pointed time once this text has been drawn.
    std::snprintf(text, sizeof text, "%.1f / %.1f", s.time, demoEndTime);
    if (l.time.width > 0.0) drawText(text, l.time.x + 4 * px, textY, scale, ink, op);
    const double big = scale * 1.5;
    const double bigY = l.bar.y + (l.bar.height - lineHeight(big)) / 2;
    const auto centred = [&](const Box& box, const char* glyph, Colour c) {
        drawText(glyph, box.x + (box.width - textWidth(glyph, big)) / 2, bigY, big, c, op);
    };
    centred(l.overlay, "i", s.overlayShown ? accent : ink);
    // Without an exit button the box has zero width, and the glyph would otherwise land at x 0.
    if (l.exit.width > 0.0) centred(l.exit, "x", ink);
    if (s.pointedTime) {
        std::snprintf(text, sizeof text, "%.1f s", *s.pointedTime);
        const double w = textWidth(text, scale) + 12 * px, h = lineHeight(scale) + 8 * px;
        // Centred over the pointed time, but held inside the band so that it isn't cut off near
        // either end.
        const double x =
            std::clamp(l.xAt(*s.pointedTime) - w / 2, l.band.x, l.band.x + l.band.width - w);
        // The label's backdrop is a plain fill, so texturing goes off for it and on again for the
        // text.
        glDisable(GL_TEXTURE_2D);
        fillBox(x, l.bar.y - h - 4 * px, w, h, panel, op);
        glEnable(GL_TEXTURE_2D);
        drawText(text, x + 6 * px, l.bar.y - h, scale, ink, op);
        drawPreview(l, *s.pointedTime, l.bar.y - h - 8 * px, op);
    }
    glDisable(GL_TEXTURE_2D);
}

// Runs inside drawBar's PixelSpace. `bottom` is the lower edge of the picture, so it grows upwards
// from just above the time label. When it draws, it leaves texturing on and the font bound again,
// as it found them.
void HudPainter::drawPreview(const BarLayout& l, double t, double bottom, double op) {
    if (!storyboardTried) {
        // Set before the load, so a storyboard that can't be loaded is tried once and not again on
        // every frame.
        storyboardTried = true;
        storyboard = loadTexture(storyboardPath);
    }
    if (!storyboard || storyboard->glName == 0) return;
    const double px = l.cssPixel;
    const double w = storyboardCellWidth * px, h = storyboardCellHeight * px;
    // Where there is no room above the bar (a low band), no preview.
    if (bottom - h - 2 * px < l.band.y) return;
    // The extra 2 pixels on each side leave room for the frame that is drawn around the picture.
    const double x =
        std::clamp(l.xAt(t) - w / 2, l.band.x + 2 * px, l.band.x + l.band.width - w - 2 * px);
    const double y = bottom - h;
    glDisable(GL_TEXTURE_2D);
    fillBox(x - 2 * px, y - 2 * px, w + 4 * px, h + 4 * px, panel, op);
    // The cell of the moment nearest t; the texture's first row is the picture's bottom one.
    const int cell = storyboardCell(t);
    // Evaluated from left to right: the remainder gives the column, and the whole division further
    // down gives the row, before either is multiplied. With 10 columns, cell 23 would be column 3
    // of row 2.
    const auto u0 = static_cast<float>(cell % storyboardColumns * storyboardCellWidth) /
                    static_cast<float>(storyboardWidth);
    const auto u1 =
        u0 + static_cast<float>(storyboardCellWidth) / static_cast<float>(storyboardWidth);
    // Rows count down from the top of the storyboard while v counts up from the bottom, so v1 is
    // the cell's upper edge and v0, one cell height less, its lower.
    const auto v1 = 1.0f - static_cast<float>(cell / storyboardColumns * storyboardCellHeight) /
                               static_cast<float>(storyboardHeight);
    const auto v0 =
        v1 - static_cast<float>(storyboardCellHeight) / static_cast<float>(storyboardHeight);
    glEnable(GL_TEXTURE_2D);
    // Binds it with its sampling (linear, no mipmaps) and the modulating environment.
    storyboard->apply();
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<float>(op));
    const auto fx0 = static_cast<float>(x), fy0 = static_cast<float>(y);
    const auto fx1 = static_cast<float>(x + w), fy1 = static_cast<float>(y + h);
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v1);
    glVertex2f(fx0, fy0);
    glTexCoord2f(u0, v0);
    glVertex2f(fx0, fy1);
    glTexCoord2f(u1, v0);
    glVertex2f(fx1, fy1);
    glTexCoord2f(u1, v1);
    glVertex2f(fx1, fy0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, fontTexture);
}

// Three independent marks, each with its own condition: the play or pause flash in the middle, the
// paused time in the top right corner and the volume level near the top. Only the band is taken
// from the layout, so passing false for the exit button changes nothing here.
void HudPainter::drawMarks(const MarkState& m, const ScreenView& view) {
    const BarLayout l = barLayout(view.width, view.height, view.pixelScale, false, view.safeArea);
    const Box& band = l.band;
    if (band.width <= 0.0 || band.height <= 0.0) return;
    const double px = view.pixelScale;
    const PixelSpace space(view.width, view.height);
    prepareFont();
    if (m.flashOpacity > 0.0) {
        const double cx = band.x + band.width / 2, cy = band.y + band.height / 2;
        // 8 percent of the band's height, but at most 32 CSS pixels: a 300 pixel band gives 24, a
        // 600 pixel one would give 48 and is held to 32 at scale 1.
        const double r = std::min(band.height * 0.08, 32.0 * px);
        const double op = m.flashOpacity;
        fillBox(cx - 2.2 * r, cy - 2.2 * r, 4.4 * r, 4.4 * r, panel, op * 0.8);
        if (m.flashPaused) {
            pauseGlyph(cx, cy, r, op);
        } else {
            playGlyph(cx, cy, r, op);
        }
    }
    char text[48];
    const double lh = lineHeight(px);
    if (m.pausedCorner) {
        std::snprintf(text, sizeof text, "%.1f s", m.time);
        // The width adds up from the left as 6 of margin, one line height for the pause sign, 8 of
        // gap, the text and 6 of margin. The offsets below follow the same sum, so change them
        // together.
        const double w = textWidth(text, px) + lh + 20 * px, h = lh + 12 * px;
        const double x = band.x + band.width - w - 8 * px, y = band.y + 8 * px;
        fillBox(x, y, w, h, panel, 1.0);
        pauseGlyph(x + 6 * px + lh / 2, y + h / 2, lh * 0.35, 1.0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        drawText(text, x + lh + 14 * px, y + 6 * px, px, ink, 1.0);
        glDisable(GL_TEXTURE_2D);
    }
    if (m.levelOpacity > 0.0) {
        if (m.muted) {
            std::snprintf(text, sizeof text, "muted");
        } else {
            // Rounded, not cut: 0.29 * 100 comes out just under 29 in floating point, and a plain
            // cast would show 28.
            std::snprintf(text, sizeof text, "volume %d %%",
                          static_cast<int>(std::lround(m.volume * 100.0)));
        }
        const double op = m.levelOpacity;
        const double barWidth = 120 * px;
        // The 36 is three gaps of 12: before the text, between the text and the level bar, and
        // after the bar. The panel is centred, so it shifts as the text changes length.
        const double w = textWidth(text, px) + barWidth + 36 * px, h = lh + 16 * px;
        const double x = band.x + (band.width - w) / 2, y = band.y + band.height * 0.12;
        fillBox(x, y, w, h, panel, op);
        const double bx = x + textWidth(text, px) + 24 * px, by = y + h / 2 - 3 * px;
        fillBox(bx, by, barWidth, 6 * px, dim, op * 0.6);
        fillBox(bx, by, barWidth * (m.muted ? 0.0 : m.volume), 6 * px, accent, op);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        drawText(text, x + 12 * px, y + 8 * px, px, m.muted ? warning : ink, op);
        glDisable(GL_TEXTURE_2D);
    }
}

// Sizes the page from its text, then shrinks the scale until it fits, so added lines make the
// letters smaller instead of running over the bar. An empty list draws nothing.
void HudPainter::drawHelp(const std::vector<HelpLine>& lines, const ScreenView& view) {
    const BarLayout l = barLayout(view.width, view.height, view.pixelScale, false, view.safeArea);
    const Box& band = l.band;
    if (band.width <= 0.0 || band.height <= 0.0 || lines.empty()) return;
    const PixelSpace space(view.width, view.height);
    prepareFont();
    std::size_t inputs = 0, actions = 0;
    for (const HelpLine& line : lines) {
        inputs = std::max(inputs, line.inputs.size());
        actions = std::max(actions, line.action.size());
    }
    const std::string heading = "keys and mouse - any key or a click closes this";
    // Two columns with a gap, at the pixel scale or smaller where the band has no room.
    const double columns = static_cast<double>(std::max(inputs + 3 + actions, heading.size()));
    // The two extra rows are the heading and the blank line under it.
    const double rows = static_cast<double>(lines.size() + 2);
    // Above the bar, which stays usable.
    const double room = l.bar.y - band.y;
    double scale = view.pixelScale;
    // The 2 spare columns leave space for the side margins, and the 1 spare row below is exactly
    // the top and bottom margins, half a line each. With 16 lines there are 18 rows, and the room
    // is divided by 19 line heights.
    scale = std::min(scale, band.width / ((columns + 2.0) * fontAtlasAdvance));
    scale = std::min(scale, room / ((rows + 1.0) * fontAtlasLineHeight));
    const double margin = fontAtlasLineHeight * scale / 2;
    const double lh = lineHeight(scale);
    const double w =
        textWidth(std::string(static_cast<std::size_t>(columns), ' '), scale) + 2 * margin;
    const double h = lh * rows + 2 * margin;
    const double x = band.x + (band.width - w) / 2, y = band.y + (room - h) / 2;
    fillBox(x, y, w, h, panel, 0.92);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    drawText(heading, x + margin, y + margin, scale, accent, 1.0);
    // The same for each line, from the longest input text, so the second column lines up.
    const double actionX = x + margin + textWidth(std::string(inputs + 3, ' '), scale);
    double row = y + margin + 2 * lh;
    for (const HelpLine& line : lines) {
        drawText(line.inputs, x + margin, row, scale, ink, 1.0);
        drawText(line.action, actionX, row, scale, dim, 1.0);
        row += lh;
    }
    glDisable(GL_TEXTURE_2D);
}

// Paints back to front: panels, chart, graph, the label's backdrop and finally all the text in one
// textured stretch. Positions come from the OverlayLayout; content says which rows are drawn at
// this moment.
void HudPainter::drawOverlay(const OverlayLayout& o, const OverlayContent& content,
                             std::span<const TimelineEntry> script, std::span<const double> scenes,
                             const FrameTimes& frameTimes, const FrameTimes& intervals,
                             const ScreenView& view) {
    if (o.band.width <= 0.0 || o.band.height <= 0.0) return;
    const PixelSpace space(view.width, view.height);
    prepareFont();
    const double cssPixel = view.pixelScale;
    const double margin = o.margin;
    fillBox(o.textPanel, panel, 1.0);

    // The strip chart (every row over the whole piece) and the frame times, above the bar.
    const Box& c = o.chart;
    const Box& g = o.graph;
    fillBox(c.x - margin / 2, c.y - margin / 2, c.width + margin, c.height + margin, panel, 1.0);
    fillBox(g.x - margin / 2, g.y - margin / 2, g.width + margin, g.height + margin, panel, 1.0);

    // Times outside the piece are held at the chart's edges, so an entry that ends after
    // demoEndTime doesn't spill over the panel.
    const auto chartX = [&](double t) {
        return c.x + std::clamp(t / demoEndTime, 0.0, 1.0) * c.width;
    };
    for (const double start : scenes) {
        fillBox(chartX(start), c.y, 1.0, c.height, dim, 0.35);
    }
    // An empty script counts as one row, which avoids a division by zero. A chart 120 high with 40
    // entries gives each 3 pixels.
    const double rowHeight =
        c.height / static_cast<double>(std::max<std::size_t>(script.size(), 1));
    // Looks through content.rows for each entry, matching on the index in the script, so script
    // must be the same table, in the same order, that the row numbers refer to.
    for (std::size_t i = 0; i < script.size(); ++i) {
        bool drawn = false;
        for (const OverlayRow& row : content.rows)
            drawn = drawn || row.row == static_cast<std::int32_t>(i);
        const double x0 = chartX(script[i].start), x1 = chartX(script[i].end);
        // At least one pixel wide, so very short entries stay visible. One pixel is taken off the
        // height as a gap between rows, as long as something is left.
        fillBox(x0, c.y + rowHeight * static_cast<double>(i), std::max(1.0, x1 - x0),
                std::max(1.0, rowHeight - 1.0), drawn ? accent : dim, drawn ? 1.0 : 0.7);
    }
    fillBox(chartX(content.time) - cssPixel, c.y - margin / 2, std::max(1.0, 2 * cssPixel),
            c.height + margin, ink, 1.0);

    // Frame times: a column per frame, 50 ms at the top, lines across at 16.7 and 33.3 ms; a
    // slower frame's column is cut at the top and capped with a mark. Where the host knows
    // when its frames reached the screen, their intervals are the dots.
    const double msTop = 50.0;
    const double graphBottom = o.bottom;
    const double column = g.width / static_cast<double>(FrameTimes::capacity);
    // Linear up to msTop: 25 ms fills half the graph, and both 50 and 75 ms fill all of it.
    const auto heightOf = [&](double ms) { return std::min(ms, msTop) / msTop * g.height; };
    // Aligned to the right, so sample n - 1 always takes the last column and a part-filled history
    // leaves its gap on the left. With a capacity of 120 and 30 samples, the first would go in
    // column 90.
    const auto columnX = [&](std::size_t i, std::size_t n) {
        return g.x + column * static_cast<double>(FrameTimes::capacity - n + i);
    };
    const std::size_t n = frameTimes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double ms = frameTimes.at(i);
        const double h = heightOf(ms);
        const double x = columnX(i, n);
        // The bar is red once the frame takes longer than a sixtieth of a second, about 16.7 ms,
        // the same limit as the lower line.
        fillBox(x, graphBottom - h, std::max(column, 1.0), h, ms > 1000.0 / 60.0 ? warning : dim,
                1.0);
        if (ms > msTop) fillBox(x, g.y, std::max(column, 1.0), 3 * cssPixel, ink, 1.0);
    }
    const std::size_t m = intervals.size();
    for (std::size_t i = 0; i < m; ++i) {
        const double h = heightOf(intervals.at(i));
        // Two CSS pixels high and moved up by one, which centres the mark on its value.
        fillBox(columnX(i, m), graphBottom - h - cssPixel, std::max(column, 1.0),
                std::max(1.0, 2 * cssPixel), accent, 1.0);
    }
    // On the 50 ms scale these are a third and two thirds of the graph's height, through heightOf
    // like the columns, so they stay right if msTop changes.
    const double line16 = graphBottom - heightOf(1000.0 / 60.0);
    const double line33 = graphBottom - heightOf(1000.0 / 30.0);
    fillBox(g.x, line16 - cssPixel / 2, g.width, std::max(1.0, cssPixel), warning, 0.9);
    fillBox(g.x, line33 - cssPixel / 2, g.width, std::max(1.0, cssPixel), dim, 0.9);

    // The graph's labels shrink along with the overlay's text but never grow beyond the normal
    // scale.
    const double small = std::min(o.textScale, cssPixel);
    char label[64];
    // Without any intervals the label leaves that part out, and the loop above has drawn no dots.
    if (m > 0) {
        std::snprintf(label, sizeof label, "frame %.1f ms, every %.0f ms", frameTimes.last(),
                      intervals.last());
    } else {
        std::snprintf(label, sizeof label, "frame %.1f ms", frameTimes.last());
    }
    // The label on a backdrop of its own, over the columns.
    fillBox(g.x, g.y, textWidth(label, small) + 4 * cssPixel, lineHeight(small), panel, 1.0);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    const double scale = o.textScale;
    const double lh = lineHeight(scale);
    double y = o.band.y + margin * 1.5;
    // The first line is the heading and gets the accent colour.
    for (std::size_t i = 0; i < o.lines.size(); ++i) {
        drawText(o.lines[i], o.band.x + 2 * margin, y, scale, i == 0 ? accent : ink, 1.0);
        y += lh;
    }
    drawText(label, g.x + 2 * cssPixel, g.y, small, ink, 1.0);
    // Placed against the right edge and one line height above its line, so the number doesn't
    // cover the line it names.
    drawText("16.7", g.x + g.width - textWidth("16.7", small), line16 - lineHeight(small), small,
             warning, 1.0);
    drawText("33.3", g.x + g.width - textWidth("33.3", small), line33 - lineHeight(small), small,
             dim, 1.0);
}

}  // namespace quorvane
