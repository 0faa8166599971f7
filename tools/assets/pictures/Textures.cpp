// The surface textures, 256 x 256. Most are mapped by planar texture-coordinate generation
// with repeat wrapping, so they tile seamlessly; the sphere maps fill their corners with the
// rim colour. Pictures that unit 1 adds on top of the lit surface are kept dark on average.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "Noise.h"
#include "Pictures.h"
#include "Vec.h"

namespace quorvane::pictures {
namespace {

// The tiling noise calls mostly divide by 64 and use a period of 4, because 256 / 64 = 4 lattice
// cells span the tile. Bar widths, cell sizes and ring centres are laid out for 256 as well, so
// this cannot be changed alone.
constexpr int textureSize = 256;
constexpr float pi = 3.14159265f;

// Writes three channels, so the canvas needs at least three.
void put(Canvas& c, int x, int y, V3 v) {
    float* p = c.at(x, y);
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}
V3 get(const Canvas& c, int x, int y) {
    const float* p = c.at(x, y);
    return {p[0], p[1], p[2]};
}

// Shortest signed offset on the repeating tile.
float wrapDelta(float d) {
    // fmod keeps the sign and leaves a value between -256 and 256, so one correction is enough to
    // reach [-128, 128). 250 becomes -6 and -200 becomes 56.
    d = std::fmod(d, float(textureSize));
    if (d < -textureSize * 0.5f) d += textureSize;
    if (d >= textureSize * 0.5f) d -= textureSize;
    return d;
}

// Palette through evenly spaced stops, t in [0, 1].
V3 ramp(const std::vector<V3>& stops, float t) {
    t = clamp01(t) * float(stops.size() - 1);
    // Keeps t = 1 in the last pair of stops. With six stops t becomes 5, i is held at 4 and the
    // fraction is 1, giving the last colour. At least two stops are needed.
    int i = std::min(int(t), int(stops.size()) - 2);
    return mix(stops[std::size_t(i)], stops[std::size_t(i + 1)], t - float(i));
}

// ------------------------------------------------------------------ painterly

struct Palette {
    std::vector<V3> colours;
    std::vector<float> weights;
};

V3 pickColour(const Palette& p, Scatter& rng) {
    float total = 0;
    for (float w : p.weights) total += w;
    float r = rng.unit() * total;
    for (std::size_t i = 0; i < p.colours.size(); ++i) {
        // Walks along the weights laid end to end until r is used up, so each colour is chosen in
        // proportion to its weight.
        r -= p.weights[i];
        if (r <= 0) return p.colours[i];
    }
    // Reached only if rounding leaves a little of r after the last weight.
    return p.colours.back();
}

// Layers of soft, bristled brush strokes following a tiling flow field.
Canvas painterly(const Palette& palette, V3 washA, V3 washB, std::uint32_t seed, int strokes) {
    Canvas c(textureSize, textureSize, 3);
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            float n = fbm(float(x) / 64.0f, float(y) / 64.0f, 4, seed, 4);
            put(c, x, y, mix(washA, washB, n));
        }
    }
    Scatter rng(seed);
    for (int s = 0; s < strokes; ++s) {
        const float progress = float(s) / float(strokes);
        // Each stroke draws its values from the one generator in a fixed order, so adding or
        // removing a draw changes the strokes that follow.
        const float cx = rng.range(0, textureSize), cy = rng.range(0, textureSize);
        // The noise is spread over two full turns. It has the same period as the tile, so the
        // directions agree across the edges.
        const float flow = fbm(cx / 64.0f, cy / 64.0f, 3, seed + 7u, 4) * 4.0f * pi;
        const float angle = flow + rng.range(-0.35f, 0.35f);
        // Early strokes are broad and later ones fine, so detail ends up on top. The root shrinks
        // them quickly: a quarter of the way through, the base length is already 69 and the base
        // width 17.
        const float len = mixf(120.0f, 18.0f, std::sqrt(progress)) * rng.range(0.7f, 1.3f);
        const float wid = mixf(30.0f, 4.0f, std::sqrt(progress)) * rng.range(0.7f, 1.3f);
        const float opacity = rng.range(0.35f, 0.8f);
        const float bend = rng.range(-0.006f, 0.006f);
        const std::uint32_t bristles = rng.next();
        V3 colour = pickColour(palette, rng) * rng.range(0.85f, 1.12f);
        const float ca = std::cos(angle), sa = std::sin(angle);
        // Half the length plus the full width covers the stroke at any angle and leaves room for
        // its bend. It comes to 119 at most, so the square stays narrower than the tile and no
        // texel is painted twice by one stroke.
        const int reach = int(len * 0.5f + wid) + 2;
        for (int oy = -reach; oy <= reach; ++oy) {
            for (int ox = -reach; ox <= reach; ++ox) {
                float dx = float(ox), dy = float(oy);
                // Turns the offset into the stroke's own axes: u along it, v across it.
                float u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
                v -= bend * u * u;  // a slight curve
                float along = std::fabs(u) / (len * 0.5f);
                if (along > 1.0f) continue;
                // Falls from 1 in the middle to 0.4 at the ends, so the division below cannot meet
                // a zero width.
                float taper = 1.0f - along * along * 0.6f;
                float across = std::fabs(v) / (wid * 0.5f * taper);
                if (across > 1.0f) continue;
                // Both ramps have their edges reversed, so paint is full inside and fades out at
                // the rim and the tips.
                float edge = smoothstepf(1.0f, 0.7f, across) * smoothstepf(1.0f, 0.8f, along);
                // The noise changes fast across the stroke and very slowly along it, which draws
                // streaks in the brush's direction. A seed for each stroke keeps the streaks from
                // repeating.
                float bristle = 0.45f + 0.55f * valueNoise(v * 0.9f + 20.0f, u * 0.04f, bristles);
                // Paint runs out towards the end of the stroke.
                float load =
                    1.0f - smoothstepf(0.2f, 1.0f, (u / (len * 0.5f)) * 0.5f + 0.5f) * 0.5f;
                float a = edge * bristle * load * opacity;
                // A stroke that runs over one edge comes back in at the opposite one.
                int px = wrapIndex(int(std::lround(cx)) + ox, textureSize);
                int py = wrapIndex(int(std::lround(cy)) + oy, textureSize);
                // Blends over what earlier strokes left, so the order of strokes matters. The
                // bristle value changes the colour as well as the cover.
                put(c, px, py, mix(get(c, px, py), colour * (0.85f + 0.3f * bristle), a));
            }
        }
    }
    return c;
}

// ------------------------------------------------------------------ circles

struct Disc {
    float x, y, r;
    V3 colour;
};

// Signed distance to the rim, negative inside, measured to the nearest copy of the disc on the
// repeating tile. That holds for radii below half the tile.
float discDistance(const Disc& d, float x, float y) {
    return std::hypot(wrapDelta(x - d.x), wrapDelta(y - d.y)) - d.r;
}

}  // namespace

Canvas makeSimpleChecker() {
    Canvas c(textureSize, textureSize, 3);
    const V3 a{0.14f, 0.32f, 0.44f}, b{0.78f, 0.62f, 0.40f};
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            // Eight squares fit each way; the even number keeps the colours alternating across the
            // tile's edges.
            int cx = x / 32, cy = y / 32;
            float fx = float(x % 32) + 0.5f, fy = float(y % 32) + 0.5f;
            V3 col = ((cx + cy) & 1) ? a : b;
            // A soft bevel: lighter towards the top left of each square.
            float bevel = 1.0f + 0.12f * (1.0f - (fx + fy) / 32.0f);
            col = col * bevel;
            // Distance to the nearest side of the square. The outermost texel has 0.5, where the
            // ramp below is 0 and the colour drops to 0.55 of itself, drawing a dark joint.
            float edge = std::min(std::min(fx, 32.0f - fx), std::min(fy, 32.0f - fy));
            col = col * (0.55f + 0.45f * smoothstepf(0.5f, 2.0f, edge));
            put(c, x, y, col);
        }
    }
    return c;
}

Canvas makeSimpleDots() {
    Canvas c(textureSize, textureSize, 3);
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            int cx = x / 32, cy = y / 32;
            // Texels 0 to 31 have their middle at 15.5, so the dot sits in the centre of its cell.
            float fx = float(x % 32) - 15.5f, fy = float(y % 32) - 15.5f;
            // The diagonal stripes repeat every 16 texels, which divides 256, so they meet at the
            // edges.
            float stripe = 0.5f + 0.5f * std::sin(float(x + y) * 2.0f * pi / 16.0f);
            V3 ground = mix(V3{0.10f, 0.08f, 0.20f}, V3{0.16f, 0.12f, 0.28f}, stripe);
            // Gives eight steps from 0 to 1. Moving one cell right adds 1 and one cell down adds
            // 2, and both return to the start after the tile's eight cells.
            float t = float((cx + 2 * cy) % 8) / 7.0f;
            V3 dot = mix(V3{0.95f, 0.55f, 0.25f}, V3{0.35f, 0.85f, 0.80f}, t);
            float d = std::sqrt(fx * fx + fy * fy);
            float inside = smoothstepf(10.5f, 9.5f, d);
            // The highlight is centred 3 texels up and left of the dot's middle and fades over 10
            // texels.
            float shade = 0.75f + 0.25f * clamp01(1.0f - std::hypot(fx + 3.0f, fy + 3.0f) / 10.0f);
            put(c, x, y, mix(ground, dot * shade, inside));
        }
    }
    return c;
}

Canvas makePainterlyWarm() {
    Palette p{{{0.86f, 0.60f, 0.26f},
               {0.80f, 0.26f, 0.14f},
               {0.95f, 0.88f, 0.70f},
               {0.12f, 0.44f, 0.50f},
               {0.34f, 0.17f, 0.09f},
               {0.92f, 0.74f, 0.36f}},
              {3, 2, 2, 1.2f, 1.2f, 2}};
    return painterly(p, {0.55f, 0.32f, 0.16f}, {0.82f, 0.62f, 0.36f}, 211u, 240);
}

// The weights add up to 11.7, so the two bright colours at the end get about 3 % of the strokes
// each and the picture stays dark.
Canvas makePainterlyDark() {
    Palette p{{{0.03f, 0.04f, 0.10f},
               {0.12f, 0.10f, 0.33f},
               {0.28f, 0.07f, 0.22f},
               {0.04f, 0.19f, 0.24f},
               {0.78f, 0.52f, 0.18f},
               {0.30f, 0.68f, 0.78f}},
              {4, 3, 2, 2, 0.35f, 0.35f}};
    return painterly(p, {0.02f, 0.02f, 0.06f}, {0.10f, 0.06f, 0.18f}, 307u, 240);
}

Canvas makeAlphaBars() {
    Canvas c(textureSize, textureSize, 4);
    // The widths add up to 256. They have to fill the tile exactly, because x is not wrapped or
    // checked against the edge.
    const int widths[] = {24, 8, 40, 16, 32, 12, 44, 20, 28, 32};
    const V3 colours[] = {{0.95f, 0.35f, 0.20f}, {0.95f, 0.85f, 0.40f}, {0.20f, 0.55f, 0.95f},
                          {0.55f, 0.95f, 0.45f}, {0.85f, 0.30f, 0.80f}, {1.0f, 1.0f, 1.0f},
                          {0.25f, 0.85f, 0.85f}, {0.95f, 0.60f, 0.20f}, {0.50f, 0.35f, 0.95f},
                          {0.90f, 0.25f, 0.40f}};
    int left = 0;
    for (int b = 0; b < 10; ++b) {
        const int w = widths[b];
        // Even bars are lit, and so are the narrow odd ones (8 and 12 wide). The other odd bars
        // become nearly black gaps with zero alpha.
        const bool lit = b % 2 == 0 || w <= 12;
        for (int x = left; x < left + w; ++x) {
            float fx = float(x - left) + 0.5f;
            float edge = smoothstepf(0.0f, 2.0f, std::min(fx, float(w) - fx));
            for (int y = 0; y < textureSize; ++y) {
                // Each bar ramps its own way: rising, falling or up-and-down (seamless).
                float t = (float(y) + 0.5f) / float(textureSize);
                float r;
                switch (b % 3) {
                    case 0:
                        r = t;
                        break;
                    case 1:
                        r = 1.0f - t;
                        break;
                    default:
                        r = 1.0f - std::fabs(t * 2.0f - 1.0f);
                        break;
                }
                // Colour starts from 0.12 where alpha starts from 0, so the faint end of a bar
                // keeps some colour. Halfway up a rising bar the level is 0.46 and alpha 0.5, away
                // from the soft sides.
                float level = lit ? (0.12f + 0.68f * r) * edge : 0.03f;
                float* p = c.at(x, y);
                p[0] = colours[b].x * level;
                p[1] = colours[b].y * level;
                p[2] = colours[b].z * level;
                p[3] = lit ? r * edge : 0.0f;
            }
        }
        left += w;
    }
    return c;
}

Canvas makeStarField() {
    Canvas c(textureSize, textureSize, 1);
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            float haze = fbm(float(x) / 64.0f, float(y) / 64.0f, 5, 401u, 4);
            *c.at(x, y) = 0.05f * smoothstepf(0.45f, 0.8f, haze);
        }
    }
    Scatter rng(409u);
    // Adds one star as a round Gaussian, with a cross of rays if wanted. Overlapping stars add up
    // and stop at 1.
    auto splat = [&](float sx, float sy, float sigma, float level, bool spikes) {
        // At four sigma the disc has faded to about 0.0003. The rays fade far more slowly and need
        // the extra 14 texels: at the resulting reach of 18 they are down to 0.35 * exp(-4.5),
        // about 0.004.
        int reach = int(sigma * 4.0f) + (spikes ? 14 : 1);
        for (int oy = -reach; oy <= reach; ++oy) {
            for (int ox = -reach; ox <= reach; ++ox) {
                int px = wrapIndex(int(std::floor(sx)) + ox, textureSize);
                int py = wrapIndex(int(std::floor(sy)) + oy, textureSize);
                // The distance uses the unwrapped position and only the storage index is wrapped,
                // so a star on the edge keeps its shape on both sides.
                float dx = float(int(std::floor(sx)) + ox) + 0.5f - sx;
                float dy = float(int(std::floor(sy)) + oy) + 0.5f - sy;
                float v = level * std::exp(-(dx * dx + dy * dy) / (2.0f * sigma * sigma));
                if (spikes) {
                    // Each product falls off quickly across the ray and slowly along it; the first
                    // is the horizontal ray, the second the vertical one.
                    float spike =
                        std::exp(-std::fabs(dy) * 2.5f) * std::exp(-std::fabs(dx) * 0.25f) +
                        std::exp(-std::fabs(dx) * 2.5f) * std::exp(-std::fabs(dy) * 0.25f);
                    v += level * 0.35f * spike;
                }
                float* p = c.at(px, py);
                *p = std::min(1.0f, *p + v);
            }
        }
    };
    for (int i = 0; i < 700; ++i) {
        // Cubing favours faint stars: a draw of 0.5 gives only 0.15 + 0.6 * 0.125 = 0.225.
        float level = 0.15f + 0.6f * std::pow(rng.unit(), 3.0f);
        splat(rng.range(0, textureSize), rng.range(0, textureSize), rng.range(0.45f, 0.7f), level,
              false);
    }
    for (int i = 0; i < 40; ++i) {
        splat(rng.range(0, textureSize), rng.range(0, textureSize), rng.range(0.8f, 1.3f),
              rng.range(0.5f, 0.9f), false);
    }
    for (int i = 0; i < 6; ++i) {
        splat(rng.range(0, textureSize), rng.range(0, textureSize), 1.2f, 1.0f, true);
    }
    return c;
}

Canvas makeFractal() {
    // The Julia set of c sin z. It repeats every pi along the real axis, and points far from it
    // escape at once and stay dark, so the tile repeats without a seam.
    Canvas c(textureSize, textureSize, 3);
    const std::complex<double> k(0.95, 0.9);
    const std::vector<V3> palette = {{0.02f, 0.01f, 0.06f}, {0.10f, 0.08f, 0.45f},
                                     {0.10f, 0.60f, 0.85f}, {1.00f, 0.95f, 0.75f},
                                     {0.95f, 0.35f, 0.40f}, {0.30f, 0.05f, 0.35f}};
    parallelRows(textureSize, [&](int y) {
        for (int x = 0; x < textureSize; ++x) {
            V3 sum;
            for (int s = 0; s < 4; ++s) {
                // Four samples per texel, at a quarter and three quarters each way. The tile spans
                // exactly pi: moving z by pi only flips the sign of sin z, and as sine is odd the
                // whole orbit flips with it, so the escape count is the same.
                double re = (double(x) + 0.25 + 0.5 * (s & 1)) / textureSize * pi;
                double im = ((double(y) + 0.25 + 0.5 * (s >> 1)) / textureSize - 0.5) * pi;
                std::complex<double> z(re, im);
                const int limit = 120;
                int i = 0;
                for (; i < limit; ++i) {
                    z = k * std::sin(z);
                    // The sine grows exponentially with the imaginary part, so the orbit is
                    // stopped here before the next step can overflow.
                    if (std::fabs(z.imag()) > 40.0) break;
                }
                if (i == limit) {
                    // Orbits that never escape get one flat, nearly black colour.
                    sum += V3{0.03f, 0.01f, 0.08f};
                    continue;
                }
                // Fractional escape count from how far past the bound the orbit jumped.
                double over = std::log(std::fabs(z.imag()) / 40.0 + 1.0);
                // Just past the bound, over is log 2 and mu is about i + 0.31. From roughly 69
                // upwards over is capped at 1 and mu is i, so the count varies within a step and
                // never drops below i.
                float mu = float(double(i) + 1.0 - std::min(over, 1.0));
                // Points that escape in the first few steps fade to black, which keeps the large
                // outer areas dark.
                float level = smoothstepf(2.5f, 14.0f, mu);
                // The logarithm stretches the palette cycle as counts rise, so the crowded high
                // counts near the set do not turn into noise.
                float t = std::fmod(std::log(mu + 1.0f) * 0.9f, 1.0f);
                sum += ramp(palette, t) * (level * level);
            }
            // Rows near the top and bottom edge fade out, so the tile also repeats upwards.
            float edge = std::min(float(y) + 0.5f, float(textureSize) - float(y) - 0.5f);
            // The sum holds four samples, so 0.32 is their average scaled by 1.28.
            put(c, x, y, sum * (0.32f * smoothstepf(0.0f, 28.0f, edge)));
        }
    });
    return c;
}

Canvas makeSphereEnvironment() {
    // Sphere map: texel (s, t) shows the view reflected by a mirror ball; up is up.
    Canvas c(textureSize, textureSize, 3);
    const V3 sun = normalize(V3{0.45f, 0.35f, 0.8f});
    // Colour seen in a unit direction, with y up: sky for e >= 0 and ground below.
    auto environment = [&](V3 r) {
        float e = r.y;
        V3 col;
        if (e >= 0.0f) {
            V3 zenith{0.10f, 0.22f, 0.55f}, horizon{0.85f, 0.82f, 0.74f};
            // The blend factor is 1 at the horizon and about 0.02 straight up, so the haze stays
            // low.
            col = mix(zenith, horizon, std::exp(-e * 4.0f));
            // Dividing by the height projects the direction onto a flat cloud layer, so clouds
            // crowd together towards the horizon. The added 0.15 keeps the division finite at e =
            // 0.
            float cloud = fbm(r.x / (e + 0.15f) * 2.0f, r.z / (e + 0.15f) * 2.0f, 4, 501u);
            col = mix(col, V3{0.92f, 0.92f, 0.95f}, smoothstepf(0.55f, 0.8f, cloud) * 0.6f);
            float s = std::max(dot(r, sun), 0.0f);
            // A tight lobe makes the sun's disc and a wide one the glow around it.
            col += V3{1.0f, 0.9f, 0.7f} * (std::pow(s, 400.0f) * 1.5f + std::pow(s, 12.0f) * 0.25f);
        } else {
            // Dark ground with a faint far edge, so the horizon reads as a line.
            V3 far{0.30f, 0.26f, 0.22f}, near{0.05f, 0.05f, 0.06f};
            // e is negative here, so the far colour fades quickly going down: at e = -0.1 a
            // quarter of it is left.
            col = mix(near, far, std::exp(e * 14.0f));
            float az = std::atan2(r.x, r.z);
            float hill = fbm(az * 3.0f + 10.0f, 0.5f, 4, 503u);
            // Darkens a strip just below the horizon. Its depth varies with the compass direction
            // between 0.02 and 0.06, which gives an uneven skyline.
            if (-e < 0.02f + 0.04f * hill) col = col * 0.6f;
        }
        return col;
    };
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            float nx = (float(x) + 0.5f) / textureSize * 2.0f - 1.0f;
            float ny = 1.0f - (float(y) + 0.5f) / textureSize * 2.0f;
            float rr = nx * nx + ny * ny;
            if (rr > 0.995f) {  // corners: the rim's colour (straight behind the ball)
                // Pulls the point back along its ray to radius 0.9975, just inside the ball.
                // Without this the normal would have no real z out in the corners.
                float k = 0.9975f / std::sqrt(rr);
                nx *= k;
                ny *= k;
                rr = nx * nx + ny * ny;
            }
            V3 n{nx, ny, std::sqrt(std::max(0.0f, 1.0f - rr))};
            // The view looks along -z. The middle of the map reflects straight back towards the
            // viewer, and a normal tilted by 45 degrees reflects sideways.
            V3 r = reflect(V3{0, 0, -1}, n);
            put(c, x, y, environment(normalize(r)) * 0.74f);
        }
    }
    return c;
}

Canvas makeCircles() {
    Canvas c(textureSize, textureSize, 3);
    Scatter rng(601u);
    const std::vector<V3> colours = {{0.92f, 0.45f, 0.25f}, {0.95f, 0.80f, 0.35f},
                                     {0.30f, 0.65f, 0.85f}, {0.85f, 0.35f, 0.55f},
                                     {0.45f, 0.80f, 0.55f}, {0.90f, 0.90f, 0.85f}};
    std::vector<Disc> discs;
    for (int i = 0; i < 46; ++i) {
        // Radii shrink from about 42 to about 6 as i grows. Discs are painted in list order, so
        // small ones land on top of large ones.
        float r = mixf(42.0f, 6.0f, std::sqrt(float(i) / 46.0f)) * rng.range(0.8f, 1.1f);
        discs.push_back({rng.range(0, textureSize), rng.range(0, textureSize), r,
                         colours[std::size_t(rng.next() % colours.size())]});
    }
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            V3 col = mix(V3{0.16f, 0.18f, 0.26f}, V3{0.24f, 0.22f, 0.30f},
                         fbm(fx / 64.0f, fy / 64.0f, 3, 603u, 4));
            for (std::size_t i = 0; i < discs.size(); ++i) {
                const Disc& d = discs[i];
                float dist = discDistance(d, fx, fy);
                // The fill below is already 0 from 0.75 outwards, so leaving early does not change
                // the picture.
                if (dist > 1.5f) continue;
                float fill = smoothstepf(0.75f, -0.75f, dist);
                // Every third disc shows a darkened view of what lies under it in place of a fill
                // of its own; the flag is held as 0 or 1.
                float ringOnly = i % 3 == 2;
                float shade = 0.8f + 0.2f * clamp01(-dist / d.r);
                V3 inner = ringOnly ? col * 0.7f : d.colour * shade;
                // The outer 2 texels or so take a dark version of the disc's colour as an outline.
                V3 withRim = mix(inner, d.colour * 0.35f, smoothstepf(-3.5f, -2.0f, dist));
                col = mix(col, withRim, fill);
            }
            put(c, x, y, col);
        }
    }
    return c;
}

Canvas makeRings() {
    Canvas c(textureSize, textureSize, 3);
    Scatter rng(701u);
    const std::vector<V3> colours = {
        {0.25f, 0.85f, 1.0f}, {1.0f, 0.40f, 0.80f}, {1.0f, 0.80f, 0.35f}, {0.55f, 1.0f, 0.55f}};
    std::vector<Disc> rings;
    for (int i = 0; i < 24; ++i) {
        rings.push_back({rng.range(0, textureSize), rng.range(0, textureSize),
                         rng.range(8.0f, 58.0f),
                         colours[std::size_t(rng.next() % colours.size())]});
    }
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            V3 col{0.0f, 0.0f, 0.01f};
            for (const Disc& d : rings) {
                // Taking the absolute value turns the disc into its outline, since the distance is
                // now 0 on the rim and grows both ways.
                float dist = std::fabs(discDistance(d, fx, fy));
                float line = smoothstepf(1.6f, 0.4f, dist);
                float halo = std::exp(-dist * 0.5f) * 0.12f;
                // Light from all rings adds up, so crossings shine brighter. The sum can pass 1
                // and is capped when it is stored.
                col += d.colour * (line * 0.6f + halo);
            }
            put(c, x, y, {std::min(col.x, 1.0f), std::min(col.y, 1.0f), std::min(col.z, 1.0f)});
        }
    }
    return c;
}

Canvas makeConcentric() {
    // Five centres, each with its own rings, meeting along soft seams; distances are taken on
    // the repeating tile, so the pattern tiles.
    Canvas c(textureSize, textureSize, 3);
    const float centres[5][2] = {{48, 60}, {176, 36}, {120, 140}, {220, 190}, {40, 210}};
    const V3 colours[5] = {{0.95f, 0.55f, 0.25f},
                           {0.35f, 0.70f, 0.95f},
                           {0.95f, 0.85f, 0.55f},
                           {0.70f, 0.40f, 0.90f},
                           {0.40f, 0.90f, 0.65f}};
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            float best = 1e9f, second = 1e9f;
            int owner = 0;
            for (int i = 0; i < 5; ++i) {
                float d = std::hypot(wrapDelta(fx - centres[i][0]), wrapDelta(fy - centres[i][1]));
                if (d < best) {
                    // The old nearest centre becomes the second nearest before it is replaced; the
                    // seam needs both distances.
                    second = best;
                    best = d;
                    owner = i;
                } else if (d < second) {
                    second = d;
                }
            }
            // Ring spacing depends on the owning centre, from 10 texels for the first to 18 for
            // the last.
            float period = 10.0f + 2.0f * float(owner);
            float band = 0.5f + 0.5f * std::cos(2.0f * pi * best / period);
            band = smoothstepf(0.25f, 0.75f, band);
            // On the border between two centres both distances are equal, so seam is 0 and
            // brightness drops to 0.35. The colour changes abruptly there, and the dark seam
            // covers the jump.
            float seam = smoothstepf(0.0f, 6.0f, second - best);
            V3 dark = colours[owner] * 0.18f;
            V3 col = mix(dark, colours[owner], band) * (0.35f + 0.65f * seam);
            put(c, x, y, col);
        }
    }
    return c;
}

Canvas makeMarble() {
    Canvas c(textureSize, textureSize, 3);
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            float u = float(x) / 64.0f, v = float(y) / 64.0f;
            // Warp the noise by noise twice: flowing veins.
            float wx = fbm(u, v, 5, 801u, 4), wy = fbm(u + 5.2f, v + 1.3f, 5, 802u, 4);
            // The offsets wx and wy repeat with the tile themselves, so adding them to the
            // coordinates keeps the result seamless.
            float w2 = fbm(u + 4.0f * wx, v + 4.0f * wy, 5, 803u, 4);
            // Across the tile u adds four whole turns of the sine and v * 0.5 adds two, so the
            // veins meet at the edges. Factors giving part of a turn would leave a seam.
            float vein = std::sin((u + v * 0.5f + 3.0f * w2) * pi * 2.0f);
            // The vein lies where the sine crosses zero. The sixth power keeps it thin: at a sine
            // of 0.5 only 0.016 is left.
            float sharp = std::pow(1.0f - std::fabs(vein), 6.0f);
            V3 stone = mix(V3{0.22f, 0.16f, 0.13f}, V3{0.62f, 0.52f, 0.42f}, w2);
            V3 col = mix(stone, V3{0.95f, 0.90f, 0.80f}, sharp * 0.8f);
            put(c, x, y, col);
        }
    }
    return c;
}

Canvas makeWarpedGrid() {
    Canvas c(textureSize, textureSize, 3);
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            float u = fx / 64.0f, v = fy / 64.0f;
            // Moves the lookup by at most 13 texels either way, with noise that repeats on the
            // tile, so the bent lines still join at the edges.
            float gx = fx + 26.0f * (fbm(u, v, 4, 901u, 4) - 0.5f);
            float gy = fy + 26.0f * (fbm(u + 7.1f, v + 3.3f, 4, 902u, 4) - 0.5f);
            // Adding 1024, which is 32 * 32, keeps the argument of fmod positive without shifting
            // the grid.
            float lx = std::fabs(std::fmod(gx + 1024.0f, 32.0f) - 16.0f);  // 16 on a line
            float ly = std::fabs(std::fmod(gy + 1024.0f, 32.0f) - 16.0f);
            // Distance to the nearest grid line in either direction: at gx = 64 the remainder is
            // 0, lx is 16 and the distance is 0.
            float dist = std::min(16.0f - lx, 16.0f - ly);
            float line = smoothstepf(1.8f, 0.5f, dist);
            float halo = std::exp(-dist * 0.35f) * 0.3f;
            // The ink colour runs through one full sine cycle over 256 texels of gy, so it matches
            // at the top and bottom.
            V3 ink = mix(V3{0.30f, 0.85f, 1.0f}, V3{0.85f, 0.40f, 1.0f},
                         0.5f + 0.5f * std::sin(gy * pi / 128.0f));
            // The coordinates are doubled here, so the period is 8 instead of 4 to cover the same
            // tile.
            V3 ground = mix(V3{0.07f, 0.08f, 0.16f}, V3{0.14f, 0.10f, 0.22f},
                            fbm(u * 2, v * 2, 3, 903u, 8));
            put(c, x, y, ground + ink * (line * 0.85f + halo));
        }
    }
    return c;
}

}  // namespace quorvane::pictures
