// Draws the application icon: a dark tile with the piece's 2:1 band between black bars, a
// geometric "q" round a glowing orange core, and an orbit with a few sparks. Every size is drawn
// from the shapes themselves (not scaled from another size), with 8 x 8 samples a pixel.
//
//   quorvane-icon OUT_DIR [--size N]...

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "image/PngWriter.h"

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // premultiplied
};

Rgba solid(float r, float g, float b, float a = 1.0f) { return {r * a, g * a, b * a, a}; }

// `top` over `bottom`, both premultiplied.
Rgba over(const Rgba& top, const Rgba& bottom) {
    const float k = 1.0f - top.a;
    return {top.r + bottom.r * k, top.g + bottom.g * k, top.b + bottom.b * k, top.a + bottom.a * k};
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

// Signed distance to a rounded square of half side `h` and corner radius `r`, centred at 0.5.
float roundedSquare(float x, float y, float h, float r) {
    const float qx = std::fabs(x - 0.5f) - (h - r), qy = std::fabs(y - 0.5f) - (h - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Distance from (x, y) to the segment a-b.
float segment(float x, float y, float ax, float ay, float bx, float by) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - dx * t, py - dy * t);
}

constexpr float coreX = 0.44f, coreY = 0.5f;  // the middle of the q's bowl
constexpr float bowlRadius = 0.165f, stroke = 0.062f;
constexpr float orbitA = 0.36f, orbitB = 0.11f, orbitTilt = -0.33f;  // radians
constexpr float bandTop = 0.25f, bandBottom = 0.75f;                 // 2:1 in the square

// Distance to the orbit ellipse (approximate: the ellipse's implicit value over its gradient).
float orbitDistance(float x, float y) {
    const float c = std::cos(orbitTilt), s = std::sin(orbitTilt);
    const float dx = x - coreX, dy = y - coreY;
    const float u = c * dx + s * dy, v = -s * dx + c * dy;
    const float f = u * u / (orbitA * orbitA) + v * v / (orbitB * orbitB) - 1.0f;
    const float gu = 2 * u / (orbitA * orbitA), gv = 2 * v / (orbitB * orbitB);
    return std::fabs(f) / std::max(std::hypot(gu, gv), 1e-6f);
}

// Point of the orbit at angle t.
void orbitPoint(float t, float& x, float& y) {
    const float u = orbitA * std::cos(t), v = orbitB * std::sin(t);
    const float c = std::cos(orbitTilt), s = std::sin(orbitTilt);
    x = coreX + c * u - s * v;
    y = coreY + s * u + c * v;
}

// The icon at one point of the unit square (y down).
Rgba sample(float x, float y) {
    const float tile = roundedSquare(x, y, 0.46f, 0.11f);
    if (tile > 0.0f) return {};
    const bool inBand = y >= bandTop && y <= bandBottom;
    const float rx = x - coreX, ry = y - coreY, r = std::hypot(rx, ry);
    Rgba c;
    if (inBand) {
        // Dusk blue lightening towards the core, with the core's warm light round it.
        const float glow = std::exp(-r * r / 0.045f), warm = std::exp(-r * r / 0.012f);
        c = solid(mix(0.03f, 0.12f, glow) + 0.55f * warm, mix(0.04f, 0.17f, glow) + 0.27f * warm,
                  mix(0.11f, 0.36f, glow) + 0.08f * warm);
    } else {
        c = solid(0.012f, 0.013f, 0.02f);
    }
    // The orbit passes behind the q's stem and in front of its bowl: drawn first, faint.
    const float orbit = orbitDistance(x, y);
    if (orbit < 0.009f) c = over(solid(0.55f, 0.75f, 1.0f, 0.75f), c);

    // The q: a ring and a stem down its right side, past the band into the lower bar.
    const float ring = std::fabs(r - bowlRadius) - stroke / 2;
    const float stemX = coreX + bowlRadius;
    const float stem = segment(x, y, stemX, coreY - 0.02f, stemX, 0.84f) - stroke / 2;
    // The foot of the stem turns right in a short spur.
    const float spur = segment(x, y, stemX, 0.84f, stemX + 0.09f, 0.84f) - stroke / 2;
    if (std::min({ring, stem, spur}) < 0.0f) c = over(solid(0.92f, 0.94f, 1.0f), c);

    // The core, white-hot in the middle.
    if (r < 0.062f) {
        const float t = r / 0.062f;
        c = over(solid(mix(1.0f, 0.98f, t), mix(0.95f, 0.55f, t), mix(0.8f, 0.16f, t)), c);
    }
    // Sparks on the orbit, brighter towards the front.
    for (float t : {0.35f, 1.2f, 2.5f, 3.6f, 5.3f}) {
        float px, py;
        orbitPoint(t, px, py);
        const float size = 0.017f + 0.012f * (0.5f + 0.5f * std::sin(t));
        if (std::hypot(x - px, y - py) < size) c = over(solid(0.85f, 0.93f, 1.0f), c);
    }
    return c;
}

std::vector<std::uint8_t> draw(int size) {
    constexpr int samples = 8;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            Rgba sum;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const Rgba s = sample((px + (sx + 0.5f) / samples) / size,
                                          (py + (sy + 0.5f) / samples) / size);
                    sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b, sum.a + s.a};
                }
            }
            const float n = samples * samples, a = sum.a / n;
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
            const float colour[3] = {sum.r, sum.g, sum.b};
            for (int k = 0; k < 3; ++k) {
                const float straight = a > 0.0f ? colour[k] / n / a : 0.0f;
                out[k] =
                    static_cast<std::uint8_t>(std::lround(std::clamp(straight, 0.0f, 1.0f) * 255));
            }
            out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
        }
    }
    return rgba;
}

constexpr const char* usage =
    "usage: quorvane-icon OUT_DIR [--size N]...\n"
    "\n"
    "Draws the application icon as OUT_DIR/quorvane-N.png, an RGBA PNG of N x N pixels, for\n"
    "each size (default: 48, 128 and 256).\n"
    "\n"
    "  --size N       draw this size, 16..1024; may be repeated\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
    quorvane::cli::CommandLine line("quorvane-icon", usage,
                                    {{.name = "size", .takesValue = true, .repeatable = true}});
    if (const auto code = line.parse(argc, argv)) return *code;
    std::vector<int> sizes;
    for (const auto& option : line.given()) {
        char* end = nullptr;
        const long n = std::strtol(option.value.c_str(), &end, 10);
        if (option.value.empty() || *end != '\0' || n < 16 || n > 1024) {
            return line.refuse("--size takes a whole number from 16 to 1024, not \"" +
                               option.value + "\"");
        }
        sizes.push_back(static_cast<int>(n));
    }
    if (sizes.empty()) sizes = {48, 128, 256};
    if (line.operands().size() != 1) {
        return line.refuse(line.operands().empty() ? "no output folder: give OUT_DIR (see --help)"
                                                   : "one output folder only (see --help)");
    }
    for (int size : sizes) {
        const std::string path =
            line.operands().front() + "/quorvane-" + std::to_string(size) + ".png";
        const std::vector<std::uint8_t> rgba = draw(size);
        std::string error;
        if (!quorvane::writePng(path, rgba.data(), size, size, 4, &error)) {
            return line.fail(error);
        }
    }
    return quorvane::cli::exitDone;
}
