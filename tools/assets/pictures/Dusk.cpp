// dom.jpg: a lone glass tower on a rocky islet in still water, just after the sun touched the
// hills. Ray-marched signed distances for the tower and islet, analytic sky, water and hills,
// then bloom and a filmic curve.
#include <cmath>
#include <cstdint>

#include "Noise.h"
#include "Pictures.h"
#include "Vec.h"

namespace quorvane::pictures {
namespace {

constexpr float pi = 3.14159265f;

const V3 camera{0.0f, 1.6f, 0.0f};
const V3 towerBase{19.0f, 0.0f, -100.0f};
constexpr float towerTurn = -0.55f;  // radians about y
// About 1.6 degrees above the horizon and 23 degrees to the right of straight ahead (-z).
const V3 sun = normalize(V3{0.42f, 0.030f, -1.0f});
const V3 sunFlat = normalize(V3{sun.x, 0.0f, sun.z});

// Both helpers take a one-dimensional slice through two-dimensional noise by fixing the second
// coordinate.
float noise1(float x, std::uint32_t seed) { return valueNoise(x, 0.5f, seed); }
float fbm1(float x, int octaves, std::uint32_t seed) { return fbm(x, 0.5f, octaves, seed); }

// ---------------------------------------------------------------- sky, hills, clouds

float sunSide(V3 d) {
    // Dropping the height makes the result depend on compass bearing alone. Cubing narrows the
    // warm side: 1 towards the sun, 0.125 at right angles to it, 0 opposite.
    V3 flat = normalize(V3{d.x, 0.0f, d.z});
    float c = dot(flat, sunFlat) * 0.5f + 0.5f;
    return c * c * c;
}

V3 horizonColour(V3 d) {
    const V3 away{0.22f, 0.10f, 0.19f};
    // Colours here may exceed 1; bloom and the filmic curve in makeDusk bring them into range.
    const V3 toward{2.2f, 0.75f, 0.22f};
    return mix(away, toward, sunSide(d));
}

V3 skyGradient(V3 d) {
    float e = std::max(d.y, 0.0f);
    const V3 zenith{0.012f, 0.020f, 0.070f};
    const V3 middle{0.045f, 0.05f, 0.17f};
    V3 col = mix(zenith, middle, std::exp(-e * 3.0f));
    // The horizon colour fades quickly with height: at d.y = 0.05 about half of it is left.
    col = mix(col, horizonColour(d), std::exp(-e * 14.0f));
    float cs = dot(d, sun);
    // Both glows peak at the sun, where cs is 1. Ten degrees away the wide one keeps about 63
    // percent of its strength, while the tight one has practically vanished.
    col += V3{0.9f, 0.42f, 0.12f} * (std::exp((cs - 1.0f) * 30.0f) * 1.4f);
    col += V3{1.0f, 0.65f, 0.30f} * (std::exp((cs - 1.0f) * 700.0f) * 9.0f);
    return col;
}

V3 clouds(V3 d, V3 col) {
    // Keeps the division by d.y below well away from zero. The fade further down starts at the
    // same 0.012, so no edge shows.
    if (d.y < 0.012f) return col;
    // Where the ray meets a flat layer one unit up, which makes the clouds crowd together towards
    // the horizon.
    float u = d.x / d.y, v = d.z / d.y;
    float n = fbm(u * 0.55f + 3.0f, v * 2.2f, 6, 17u);
    float streak = fbm(u * 0.12f, v * 6.0f, 3, 29u);
    float cover = smoothstepf(0.58f, 0.80f, n * 0.75f + streak * 0.45f);
    float fade = smoothstepf(0.012f, 0.07f, d.y) * (1.0f - smoothstepf(0.35f, 0.75f, d.y));
    cover *= fade;
    if (cover <= 0.0f) return col;
    float side = sunSide(d);
    float cs = dot(d, sun);
    V3 lit = mix(V3{0.20f, 0.08f, 0.16f}, V3{2.4f, 0.95f, 0.32f}, side * side * side);
    lit += V3{2.0f, 1.0f, 0.4f} * (std::exp((cs - 1.0f) * 18.0f) * 2.0f);
    V3 shade = V3{0.03f, 0.025f, 0.07f};
    // Thick parts of the cloud turn towards the shade colour, leaving the thin edges lit.
    float edge = smoothstepf(0.55f, 0.85f, n);
    V3 cloud = mix(lit, shade, edge * 0.7f);
    return mix(col, cloud, cover * 0.92f);
}

V3 stars(V3 d, V3 col) {
    if (d.y < 0.12f) return col;
    float az = std::atan2(d.x, -d.z);
    float el = std::asin(std::min(d.y, 1.0f));
    const float cell = 0.0045f;
    // The sky is cut into cells of azimuth and elevation. The hash of a cell decides whether it
    // holds a star, so neighbouring samples agree on where the stars are.
    int cx = int(std::floor(az / cell)), cy = int(std::floor(el / cell));
    float h = hashUnit(cx, cy, 91u);
    if (h > 0.035f) return col;
    // Shifts the star up to a quarter of a cell from the centre, which hides the grid.
    float ox = (hashUnit(cx, cy, 92u) - 0.5f) * 0.5f, oy = (hashUnit(cx, cy, 93u) - 0.5f) * 0.5f;
    float fx = az / cell - float(cx) - 0.5f - ox, fy = el / cell - float(cy) - 0.5f - oy;
    float r2 = (fx * fx + fy * fy) * 9.0f;
    float bright = (0.4f + 2.5f * hashUnit(cx, cy, 94u)) * std::exp(-r2 * 2.0f);
    bright *= smoothstepf(0.12f, 0.35f, d.y) * (1.0f - sunSide(d) * 0.8f);
    return col + V3{0.8f, 0.85f, 1.0f} * bright;
}

// Three ridges on the horizon, far to near; returns true with the colour when one covers d.
bool hills(V3 d, V3* out) {
    // A cheap way out: with noise up to 1 the highest ridge reaches 0.010 + 0.055 * 0.85, about
    // 0.057.
    if (d.y > 0.09f) return false;
    float az = std::atan2(d.x, -d.z);
    struct Ridge {
        float base, amplitude, frequency, haze;
        std::uint32_t seed;
    };
    const Ridge ridges[3] = {
        {0.010f, 0.055f, 5.0f, 0.72f, 5u},
        {0.006f, 0.040f, 9.0f, 0.45f, 7u},
        {0.000f, 0.030f, 13.0f, 0.12f, 11u},
    };
    bool covered = false;
    V3 col;
    for (const Ridge& r : ridges) {
        float n = fbm1(az * r.frequency + 40.0f, 5, r.seed);
        // Folds the noise into creases: 1 where the noise is 0.5, falling to 0 at both ends.
        float sharp = 1.0f - std::fabs(noise1(az * r.frequency * 1.7f, r.seed + 3u) * 2.0f - 1.0f);
        float height = r.base + r.amplitude * (n * 0.75f + sharp * 0.35f - 0.25f);
        // No early exit: a nearer ridge comes later in the array and overwrites the colour of a
        // farther one.
        if (d.y < height) {
            covered = true;
            V3 haze = horizonColour(d) * 0.55f + skyGradient(d) * 0.15f;
            V3 rock{0.012f, 0.010f, 0.022f};
            // 1 at the crest and falling below it, so the haze thickens from 75 percent of its
            // amount at the top to all of it at the foot.
            float low = std::exp(-std::max(height - d.y, 0.0f) * 60.0f);
            col = mix(rock, haze, r.haze * (0.75f + 0.25f * (1.0f - low)));
            // Rim of light along ridges that face the sun.
            float rim = std::exp(-(height - d.y) * 900.0f) * sunSide(d);
            col += V3{1.5f, 0.7f, 0.25f} * (rim * (1.0f - r.haze) * 0.8f);
        }
    }
    if (covered) *out = col;
    return covered;
}

// The order is the layering: hills hide everything behind them, clouds are laid over the stars,
// and the sun's disc is added last. The disc has a radius of 0.011 radians, and its very high
// values feed the bloom.
V3 sky(V3 d) {
    V3 ridge;
    if (hills(d, &ridge)) return ridge;
    V3 col = skyGradient(d);
    col = stars(d, col);
    col = clouds(d, col);
    if (dot(d, sun) > std::cos(0.011f)) col += V3{40.0f, 26.0f, 12.0f};
    return col;
}

// ---------------------------------------------------------------- tower and islet

float sdBox(V3 p, V3 half) {
    // Outside, the distance to the nearest surface point; inside, the negative distance to the
    // nearest face. With half-size 1, the point (3, 0, 0) gives 2 and the centre gives -1.
    V3 q = absv(p) - half;
    V3 outside = maxv(q, 0.0f);
    return length(outside) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
}

// Moves a world point into the tower's own axes. Rotation keeps lengths, so distances measured
// there hold in the world as well.
V3 towerLocal(V3 p) {
    V3 q = p - towerBase;
    float c = std::cos(towerTurn), s = std::sin(towerTurn);
    return {c * q.x - s * q.z, q.y, s * q.x + c * q.z};
}

// Undoes the rotation of towerLocal. It is for directions only, since the tower's position is not
// added back.
V3 towerWorldDir(V3 n) {
    float c = std::cos(-towerTurn), s = std::sin(-towerTurn);
    return {c * n.x - s * n.z, n.y, s * n.x + c * n.z};
}

// The minimum joins the parts: shaft, ledge, upper block, cap, side wing and plinth. shadeTower
// repeats the ledge, cap and plinth heights as plain numbers, so change them together.
float towerDistance(V3 q) {
    float d = sdBox(q - V3{0.0f, 12.2f, 0.0f}, V3{2.6f, 11.0f, 2.6f});
    d = std::min(d, sdBox(q - V3{0.0f, 23.4f, 0.0f}, V3{2.85f, 0.2f, 2.85f}));
    d = std::min(d, sdBox(q - V3{0.0f, 26.9f, 0.0f}, V3{1.9f, 3.5f, 1.9f}));
    d = std::min(d, sdBox(q - V3{0.0f, 30.55f, 0.0f}, V3{2.15f, 0.22f, 2.15f}));
    d = std::min(d, sdBox(q - V3{-6.6f, 4.2f, 1.4f}, V3{4.2f, 3.0f, 2.1f}));
    d = std::min(d, sdBox(q - V3{0.0f, 0.85f, 0.0f}, V3{5.2f, 0.45f, 5.2f}));
    float mastR = std::sqrt(q.x * q.x + q.z * q.z) - 0.13f;
    float mastY = std::fabs(q.y - 34.0f) - 3.3f;
    // The maximum intersects an endless cylinder with a slab, leaving a mast from y = 30.7 to
    // 37.3.
    d = std::min(d, std::max(mastR, mastY));
    return d;
}

float isletDistance(V3 p) {
    V3 c = p - V3{towerBase.x - 3.0f, -2.2f, towerBase.z + 2.0f};
    const V3 r{30.0f, 3.6f, 16.0f};
    V3 pr{c.x / r.x, c.y / r.y, c.z / r.z};
    V3 prr{c.x / (r.x * r.x), c.y / (r.y * r.y), c.z / (r.z * r.z)};
    float k0 = length(pr), k1 = length(prr);
    // An estimate of the distance to an ellipsoid, not the exact value. With the bumps added
    // below, this is a reason for march to take shortened steps.
    float d = k0 * (k0 - 1.0f) / k1;
    d = std::max(d, p.y - 1.25f);  // worn flat on top
    float bumps = valueNoise(p.x * 0.35f, p.z * 0.35f, 51u) * 0.9f +
                  valueNoise(p.x * 1.1f, p.z * 1.1f + p.y, 52u) * 0.35f;
    return d - bumps + 0.3f;
}

enum Material { Nothing, Tower, Islet };

// `which` may be null when only the distance is wanted, as in the marching, normal and occlusion
// samples.
float scene(V3 p, Material* which) {
    float t = towerDistance(towerLocal(p));
    float i = isletDistance(p);
    if (which) *which = t < i ? Tower : Islet;
    return std::min(t, i);
}

// Bounding box of the tower and islet, for skipping rays that miss them.
bool hitBounds(V3 o, V3 d, float* t0, float* t1) {
    // The box must enclose whatever scene can return. It clears the islet's ellipsoid by 3 to 5
    // units sideways and the mast top by 0.2, so parts that are moved or grown need a larger box.
    const V3 lo{towerBase.x - 36.0f, -1.0f, towerBase.z - 18.0f};
    const V3 hi{towerBase.x + 32.0f, 37.5f, towerBase.z + 22.0f};
    float tn = 0.0f, tf = 1e9f;
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    const float ls[3] = {lo.x, lo.y, lo.z}, hs[3] = {hi.x, hi.y, hi.z};
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to these two faces can't be divided by its direction; it misses unless it
        // starts between them.
        if (std::fabs(ds[a]) < 1e-8f) {
            if (os[a] < ls[a] || os[a] > hs[a]) return false;
            continue;
        }
        float ta = (ls[a] - os[a]) / ds[a], tb = (hs[a] - os[a]) / ds[a];
        if (ta > tb) std::swap(ta, tb);
        // The ray is inside the box from its last entry to its first exit. Starting tn at 0
        // ignores what lies behind the origin.
        tn = std::max(tn, ta);
        tf = std::min(tf, tb);
    }
    *t0 = tn;
    *t1 = tf;
    return tn < tf;
}

bool march(V3 o, V3 d, float limit, float* hitT, Material* which) {
    float t0, t1;
    if (!hitBounds(o, d, &t0, &t1)) return false;
    // For camera rays the limit is the water surface, so the submerged part of the islet is not
    // hit.
    t1 = std::min(t1, limit);
    float t = t0;
    for (int i = 0; i < 160 && t < t1; ++i) {
        float dist = scene(o + d * t, nullptr);
        // The tolerance grows with distance, 0.2 units at t = 100, where a pixel covers more of
        // the scene.
        if (dist < 0.002f * t) {
            *hitT = t;
            scene(o + d * t, which);
            return true;
        }
        // Steps stay short of the reported distance, so an estimate that is slightly too long does
        // not jump through a surface. A ray that uses up its 160 steps counts as a miss.
        t += dist * 0.9f;
    }
    return false;
}

V3 sceneNormal(V3 p) {
    const float e = 0.01f;
    const V3 k1{1, -1, -1}, k2{-1, -1, 1}, k3{-1, 1, -1}, k4{1, 1, 1};
    // Four samples at the corners of a tetrahedron give the gradient where central differences
    // need six. The corner vectors sum to zero, so the common distance cancels out.
    V3 n = k1 * scene(p + k1 * e, nullptr) + k2 * scene(p + k2 * e, nullptr) +
           k3 * scene(p + k3 * e, nullptr) + k4 * scene(p + k4 * e, nullptr);
    return normalize(n);
}

float occlusion(V3 p, V3 n) {
    float occ = 0.0f, weight = 1.0f;
    for (int i = 1; i <= 5; ++i) {
        float h = 0.25f * float(i) * float(i);
        // In the open, the scene distance at height h is about h and adds nothing. Nearby geometry
        // makes it smaller and darkens the point, with farther samples counting less.
        occ += (h - scene(p + n * h, nullptr)) * weight;
        weight *= 0.6f;
    }
    return clamp01(1.0f - occ * 0.12f);
}

V3 skyLight(V3 n) {
    float up = n.y * 0.5f + 0.5f;
    V3 light = mix(V3{0.05f, 0.035f, 0.05f}, V3{0.16f, 0.15f, 0.34f}, up);
    // The tiny upward part keeps the vector from being zero when the normal points straight up;
    // sunFlat has no height, so it adds no light.
    float towardSun = std::max(dot(normalize(V3{n.x, 0.0f, n.z} + V3{0, 1e-4f, 0}), sunFlat), 0.0f);
    light +=
        V3{1.3f, 0.55f, 0.22f} * (towardSun * towardSun * (0.4f + 0.6f * (1.0f - std::fabs(n.y))));
    return light;
}

float fresnel(float cosine, float base) {
    // Schlick's approximation: `base` when seen head-on, 1 at a grazing angle. With base 0.06, a
    // cosine of 0.5 gives about 0.09.
    float m = 1.0f - clamp01(cosine);
    return base + (1.0f - base) * m * m * m * m * m;
}

V3 shadeTower(V3 p, V3 d, V3 n) {
    V3 q = towerLocal(p);
    // Subtracting two transformed points cancels the tower's position, leaving the normal in tower
    // axes.
    V3 nq = towerLocal(p + n) - q;
    float ao = occlusion(p, n);
    V3 ambient = skyLight(n) * ao;
    float sunLit = std::max(dot(n, sun), 0.0f);
    V3 sunColour = V3{3.0f, 1.5f, 0.6f} * sunLit;
    // Roofs, plinth, ledge, cap and mast are plain stone and leave before the window pattern.
    if (nq.y > 0.7f || q.y < 1.35f || std::fabs(q.y - 23.4f) < 0.22f ||
        std::fabs(q.y - 30.55f) < 0.24f || q.y > 30.7f) {
        V3 albedo{0.30f, 0.28f, 0.27f};
        return albedo * (ambient + sunColour);
    }
    // Facade: floors of glass between concrete bands, mullions, some rooms lit.
    int face;
    float u;
    // The larger part of the normal tells which wall this is, and the other horizontal axis runs
    // along it.
    if (std::fabs(nq.x) > std::fabs(nq.z)) {
        face = nq.x > 0 ? 0 : 1;
        u = q.z;
    } else {
        face = nq.z > 0 ? 2 : 3;
        u = q.x;
    }
    // The wing lies beyond the shaft's side at x = -2.6 and gets face numbers 4 to 7, so its
    // windows are numbered apart from the shaft's.
    bool wing = q.x < -2.62f && q.y < 7.3f;
    if (wing) face += 4;
    float floorH = 1.15f, colW = 0.85f;
    // Splits the wall into floor and column numbers plus a position within each. At q.y = 4.0, fy
    // is 2.35: floor 2, 0.35 of the way up, which is above the 0.22 concrete band.
    float fy = (q.y - 1.3f) / floorH, fu = u / colW + 0.5f;
    int floorIx = int(std::floor(fy)), colIx = int(std::floor(fu));
    float vy = fy - float(floorIx), vu = fu - float(colIx);
    V3 concrete = V3{0.20f, 0.19f, 0.19f} * (ambient + sunColour);
    if (vy < 0.22f) return concrete;
    if (vu < 0.07f || vu > 0.93f) return concrete * 0.45f;
    // Glass reflects the sky; lit rooms glow through it.
    V3 r = reflect(d, n);
    // A reflection that points down is turned up and flattened, so that it finds low sky: -0.5
    // becomes 0.15.
    if (r.y < 0.0f) r.y = -r.y * 0.3f;
    float f = fresnel(-dot(d, n), 0.06f);
    V3 reflection = sky(normalize(r)) * f;
    std::uint32_t cell = std::uint32_t(face * 7919 + floorIx * 131 + colIx * 17);
    float h = hashUnit(int(cell), floorIx, 77u);
    // Shared by two floors and three columns. It moves the chance of a lit room between 10 and 40
    // percent, so lit windows form clusters.
    float roomGroup = hashUnit(floorIx / 2, face * 3 + colIx / 3, 78u);
    V3 room{0.004f, 0.005f, 0.01f};
    if (h < 0.10f + 0.30f * roomGroup) {
        float warmth = hashUnit(int(cell), floorIx, 79u);
        V3 lamp = mix(V3{1.0f, 0.50f, 0.16f}, V3{1.0f, 0.80f, 0.50f}, warmth);
        float level = 0.8f + 2.2f * hashUnit(int(cell), floorIx, 80u);
        // Brighter towards the ceiling, like a lamp hanging in the room.
        level *= 0.55f + 0.45f * smoothstepf(0.2f, 1.0f, vy);
        room = lamp * level;
    }
    // What the glass does not reflect, it lets through from the room.
    return reflection + room * (1.0f - f);
}

V3 shadeIslet(V3 p, V3 n) {
    float ao = occlusion(p, n);
    float grain = valueNoise(p.x * 2.0f, p.z * 2.0f, 61u);
    V3 albedo = mix(V3{0.07f, 0.06f, 0.055f}, V3{0.16f, 0.13f, 0.11f}, grain);
    // Grass needs nearly level ground and a patch of noise, since the two factors are multiplied.
    float grass = smoothstepf(0.6f, 0.9f, n.y) *
                  smoothstepf(0.4f, 0.7f, valueNoise(p.x * 0.5f, p.z * 0.5f, 62u));
    albedo = mix(albedo, V3{0.06f, 0.08f, 0.04f}, grass);
    V3 light = skyLight(n) * ao;
    light += V3{3.0f, 1.5f, 0.6f} * std::max(dot(n, sun), 0.0f);
    V3 col = albedo * light;
    // The lit doorway of the tower spills light on the rock in front of it.
    V3 door = towerWorldDir(V3{0.0f, 0.0f, 1.0f});
    // The lamp sits 5.4 units out from the tower's axis, just beyond the plinth's edge at 5.2.
    V3 doorPos = towerBase + door * 5.4f + V3{0.0f, 1.6f, 0.0f};
    V3 toDoor = doorPos - p;
    float dist = length(toDoor);
    float facing = std::max(dot(n, toDoor / dist), 0.0f);
    col += V3{1.0f, 0.6f, 0.28f} * (albedo.x * 60.0f * facing / (1.0f + dist * dist));
    return col;
}

V3 fog(V3 col, V3 d, float t) {
    // At t = 100, near the tower, about 22 percent of the colour is haze.
    float amount = 1.0f - std::exp(-t * 0.0025f);
    return mix(col, horizonColour(d) * 0.55f, amount);
}

// Gentle ripples running mostly towards the camera; their slopes fade with distance so the far
// water turns to a mirror instead of shimmering.
V3 waterNormal(V3 p, float t) {
    float dx = 0.0f, dz = 0.0f;
    // Each row holds the x frequency, z frequency, height and phase of one sine wave. The loop
    // sums the waves' slopes, not their heights, because only the normal is needed.
    const float waves[8][4] = {
        {0.10f, 1.10f, 0.030f, 0.3f},  {-0.25f, 1.70f, 0.022f, 1.7f}, {0.30f, 2.30f, 0.016f, 2.9f},
        {-0.45f, 3.10f, 0.012f, 4.1f}, {0.60f, 4.30f, 0.009f, 5.3f},  {-0.80f, 5.70f, 0.007f, 0.7f},
        {1.20f, 7.90f, 0.005f, 3.6f},  {-1.60f, 10.3f, 0.004f, 2.2f},
    };
    for (const auto& w : waves) {
        float c = std::cos(w[0] * p.x + w[1] * p.z + w[3]) * w[2];
        dx += c * w[0];
        dz += c * w[1];
    }
    float n = valueNoise(p.x * 0.15f, p.z * 1.2f, 71u) - 0.5f;
    dz += n * 0.04f;
    float fade = std::exp(-t * 0.012f);
    return normalize(V3{-dx * fade, 1.0f, -dz * fade});
}

V3 radiance(V3 d) {
    // Distance to the plane y = 0: a ray with d.y = -0.016 reaches it at 1.6 / 0.016 = 100. Rays
    // at or above the horizon get a value too large to limit the march.
    float tWater = d.y < 0.0f ? -camera.y / d.y : 1e9f;
    float t;
    Material which = Nothing;
    if (march(camera, d, tWater, &t, &which)) {
        V3 p = camera + d * t;
        V3 n = sceneNormal(p);
        V3 col = which == Tower ? shadeTower(p, d, n) : shadeIslet(p, n);
        return fog(col, d, t);
    }
    if (d.y >= 0.0f) return sky(d);
    V3 p = camera + d * tWater;
    V3 n = waterNormal(p, tWater);
    V3 r = reflect(d, n);
    // A ripple can tip the reflection below the horizon; lifting it keeps the ray out of the
    // water.
    if (r.y < 0.002f) r.y = 0.002f;
    r = normalize(r);
    float f = fresnel(-dot(d, n), 0.03f);
    V3 reflected;
    float tr;
    Material rw = Nothing;
    // Starts slightly above the surface. The fog for a reflected object counts the whole path, tr
    // + tWater.
    if (march(p + V3{0, 0.01f, 0}, r, 1e9f, &tr, &rw)) {
        V3 q = p + r * tr;
        V3 qn = sceneNormal(q);
        reflected = fog(rw == Tower ? shadeTower(q, r, qn) : shadeIslet(q, qn), r, tr + tWater);
    } else {
        reflected = sky(r);
    }
    V3 deep{0.004f, 0.008f, 0.014f};
    // The floor of 0.35 keeps reflections visible where the water is seen steeply.
    V3 col = deep * (1.0f - f) + reflected * std::max(f, 0.35f);
    // Sun glitter on the wave faces.
    float glint = std::pow(std::max(dot(r, sun), 0.0f), 900.0f);
    col += V3{6.0f, 3.2f, 1.2f} * glint;
    return fog(col, d, tWater);
}

// Compresses bright values: 1 becomes about 0.80, and very large inputs level off near 1.03. The
// small excess remains in the canvas until toBytes clamps it.
V3 filmic(V3 c) {
    auto curve = [](float x) {
        x = std::max(x, 0.0f);
        return (x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f);
    };
    return {curve(c.x), curve(c.y), curve(c.z)};
}

}  // namespace

Canvas makeDusk(int width, int height) {
    // Camera looking down -z, tilted up a little; 70 degrees across.
    const float pitch = 0.07f;
    const V3 forward = normalize(V3{0.0f, std::sin(pitch), -std::cos(pitch)});
    const V3 right = normalize(cross(forward, V3{0, 1, 0}));
    const V3 up = cross(right, forward);
    const float halfW = std::tan(35.0f * pi / 180.0f);
    // Derived from the aspect ratio, so pixels stay square at any picture size.
    const float halfH = halfW * float(height) / float(width);

    Canvas hdr(width, height, 3);
    // Four samples per pixel on a rotated grid.
    const float offsets[4][2] = {
        {0.125f, 0.375f}, {0.625f, 0.125f}, {0.875f, 0.625f}, {0.375f, 0.875f}};
    parallelRows(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            V3 sum;
            for (const auto& o : offsets) {
                float sx = ((float(x) + o[0]) / float(width) * 2.0f - 1.0f) * halfW;
                // Rows run downwards while `up` points upwards, hence the reversed sign.
                float sy = (1.0f - (float(y) + o[1]) / float(height) * 2.0f) * halfH;
                V3 d = normalize(forward + right * sx + up * sy);
                sum += radiance(d);
            }
            float* px = hdr.at(x, y);
            px[0] = sum.x * 0.25f;
            px[1] = sum.y * 0.25f;
            px[2] = sum.z * 0.25f;
        }
    });

    // Bloom: what is brighter than white spreads into a soft halo.
    Canvas glow(width, height, 3);
    for (std::size_t i = 0; i < hdr.data.size(); ++i)
        glow.data[i] = std::max(hdr.data[i] - 1.0f, 0.0f);
    // Copied before the first blur, so both halos spread the same excess light.
    Canvas wide = glow;
    gaussianBlur(glow, 3.0f, 3.0f, false);
    gaussianBlur(wide, 18.0f, 18.0f, false);

    Canvas out(width, height, 3);
    const float exposure = 0.8f;
    parallelRows(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const float* h = hdr.at(x, y);
            const float* g = glow.at(x, y);
            const float* w = wide.at(x, y);
            V3 c{h[0] + g[0] * 0.35f + w[0] * 0.5f, h[1] + g[1] * 0.35f + w[1] * 0.5f,
                 h[2] + g[2] * 0.35f + w[2] * 0.5f};
            float u = float(x) / float(width) - 0.5f, v = float(y) / float(height) - 0.5f;
            // Darkens towards the corners, where u and v are both 0.5 in size: 1 - 0.35 * 0.7 =
            // 0.755.
            float vignette = 1.0f - 0.35f * (u * u * 1.2f + v * v * 1.6f);
            c = filmic(c * (exposure * vignette));
            float* px = out.at(x, y);
            // Encodes linear light for display with gamma 2.2, so 0.5 becomes about 0.73. Bloom
            // and exposure have to come before this, while values are still linear.
            px[0] = std::pow(c.x, 1.0f / 2.2f);
            px[1] = std::pow(c.y, 1.0f / 2.2f);
            px[2] = std::pow(c.z, 1.0f / 2.2f);
        }
    });
    return out;
}

}  // namespace quorvane::pictures
