/*
 * Draws a swarm of random orbits as short glowing trails. The constructor takes the orbits'
 * parameters from a random generator and sizes the buffers, so render itself draws no random
 * numbers. Each frame, render prepares the colours of one trail, has OrbitSet evaluate the orbits
 * one after another into the scratch array, and adds each trail to a single line batch. The batch
 * works in clip space and is drawn once, after the last orbit.
 */
#include "effects/simple/OrbitTrailsEffect.h"

#include <cmath>

#include "gl/GlApi.h"

namespace quorvane {

namespace {

constexpr double pi = 3.141592653589793;  // the double nearest to pi
// 2/32767, 1/32767 and 1/65534 as the float constants the orbits are drawn with.
constexpr float twoOverMax = 6.1037019e-05f;
constexpr float oneOverMax = 3.0518509e-05f;
constexpr float oneOverTwiceMax = 1.5259255e-05f;

float draw(Random& random) { return static_cast<float>(random.next()); }

// (R/65534 + 0.5) × π, and for signed speeds a draw of its own for the direction.
float speedMagnitude(Random& random) {
    // A draw of 0 gives π/2 and a draw of 32767 gives π, so an orbit never stands still.
    return static_cast<float>((draw(random) * oneOverTwiceMax + 0.5f) * pi);
}

float signedSpeed(Random& random) {
    // The magnitude is drawn before the direction; swapping the two would change the orbits a
    // given seed produces. Draws up to 16383 turn the orbit backwards.
    const float magnitude = speedMagnitude(random);
    return draw(random) * twoOverMax - 1.0f < 0.0f ? -magnitude : magnitude;
}

// Recipes 1 and 2 share their draw order and differ in their ranges.
void addSwingingOrbits(OrbitSet& orbits, Random& random, int count, float radiusSpread,
                       float radiusCentre, bool radiusFromZero, float amplitude,
                       double zFrequencyScale) {
    orbits.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Each orbit takes seven draws, two of them for the speed. Adding, dropping or reordering
        // one changes this orbit and those after it.
        OrbitRecord o{};
        if (radiusFromZero) {
            // From zero, the radius runs up to twice the spread: 0 to 200 for a spread of 100.
            // radiusCentre is ignored here.
            o.radius = draw(random) * twoOverMax * radiusSpread;
        } else {
            // A spread of 40 around 130 gives radii from 90 to 170.
            o.radius = (draw(random) * twoOverMax - 1.0f) * radiusSpread + radiusCentre;
        }
        o.speed = signedSpeed(random);
        o.phase = static_cast<float>(draw(random) * oneOverMax * 2.0 * pi);
        o.zAmplitude = (draw(random) * twoOverMax - 1.0f) * amplitude;
        o.zPhase = static_cast<float>(draw(random) * oneOverMax * 10.0 * pi);
        o.zFrequency = static_cast<float>(draw(random) * oneOverMax * zFrequencyScale);
        orbits.add(o);
    }
}

}  // namespace

void OrbitSet::evaluate(std::int32_t index, float t, std::int32_t n, float step, Vec3* out) const {
    const OrbitRecord& o = orbit(index);
    for (std::int32_t k = 0; k < n; ++k) {
        // The angle and the z swing use the same t but separate speeds and phases, so a trail need
        // not close after one turn. The caller provides room for n points.
        const float angle = t * o.speed + o.phase;
        out[k] = {std::cos(angle) * o.radius, std::sin(angle) * o.radius,
                  std::sin(t * o.zFrequency + o.zPhase) * o.zAmplitude};
        t += step;
    }
}

// Drawing advances the shared generator, so these orbits depend on what was drawn from it before,
// including by effects constructed earlier.
OrbitTrailsEffect::OrbitTrailsEffect(int recipe, std::span<Vec3> trailPoints_)
    : OrbitTrailsEffect(recipe, sharedRandom(), trailPoints_) {}

OrbitTrailsEffect::OrbitTrailsEffect(int recipe, Random& random, std::span<Vec3> trailPoints_)
    : trailPoints(trailPoints_) {
    switch (recipe) {
        case 0:
            orbits.reserve(20);
            for (int i = 0; i < 20; ++i) {
                OrbitRecord o{};
                // Radii run from 70 to 90. Unlike the other recipes, this one uses unsigned speeds
                // and a fixed z amplitude, so an orbit takes five draws.
                o.radius = (draw(random) * twoOverMax - 1.0f) * 10.0f + 80.0f;
                o.speed = speedMagnitude(random);
                o.phase = static_cast<float>(draw(random) * oneOverMax * 2.0 * pi);
                o.zAmplitude = 150.0f;
                o.zPhase = static_cast<float>(draw(random) * oneOverMax * 10.0 * pi);
                o.zFrequency = static_cast<float>(draw(random) * oneOverMax * 4.0 * pi);
                orbits.add(o);
            }
            step = 0.04f;
            pointsPerTrail = 16;
            placement.translate(50.0f, 50.0f, 150.0f);
            break;
        case 1:
            addSwingingOrbits(orbits, random, 400, 40.0f, 130.0f, false, 40.0f, 4.0 * pi);
            step = 0.04f;
            pointsPerTrail = 5;
            placement.translate(50.0f, 50.0f, 25.0f);
            break;
        case 2:
            addSwingingOrbits(orbits, random, 2000, 100.0f, 0.0f, true, 150.0f, pi);
            step = 0.02f;
            pointsPerTrail = 5;
            placement.translate(50.0f, 50.0f, 120.0f);
            break;
        default:
            // No such recipe: no orbits, nothing drawn.
            break;
    }
    trailColours.resize(static_cast<std::size_t>(pointsPerTrail));
    if (pointsPerTrail > 1) {
        // A strip of n points has n - 1 segments: recipe 2 needs 2000 x 4 = 8000. The batch drops
        // segments beyond this capacity.
        lines.reserve(static_cast<std::size_t>(orbits.count()) *
                      static_cast<std::size_t>(pointsPerTrail - 1));
    }
}

void OrbitTrailsEffect::render(const EffectState& state) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glLineWidth(1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    glMatrixMode(GL_MODELVIEW);
    // The placement goes on top of the inherited view and is popped at the end, so later drawing
    // finds that view unchanged.
    glPushMatrix();
    glMultMatrixf(placement.m);

    constexpr float byteScale = 0.003921569f;  // 1/255 as a float: a colour byte to 0..1
    const OrbitTrailsSettings settings = OrbitTrailsSettings::unpack(state.settings);
    const float r = static_cast<float>(settings.color.red) * byteScale;
    const float g = static_cast<float>(settings.color.green) * byteScale;
    const float b = static_cast<float>(settings.color.blue) * byteScale;
    const TrailColorMode colorMode = settings.colorMode;
    const bool solid = colorMode == TrailColorMode::Solid;
    const bool ramp = colorMode == TrailColorMode::Ramp;
    const float t0 = static_cast<float>(state.value);
    const std::int32_t n = pointsPerTrail;

    // A trail longer than the scratch array (or without one) has nowhere to go.
    if (!trailPoints.empty() && static_cast<std::size_t>(n) <= trailPoints.size() &&
        (solid || ramp)) {
        // The colours depend only on the position along the trail, so one set serves every orbit.
        // With five points a ramp takes 0, 0.2, 0.4, 0.6 and 0.8 of the colour, never the full
        // one.
        for (std::int32_t j = 0; j < n; ++j) {
            // A ramp starts black (adds nothing) and brightens towards the trail's far end.
            const float f = ramp ? static_cast<float>(j) / static_cast<float>(n) : 1.0f;
            trailColours[static_cast<std::size_t>(j)] =
                ramp ? Vec4(r * f, g * f, b * f, 1.0f) : Vec4(r, g, b, 1.0f);
        }
        Mat4 projection, modelview;
        glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
        // Read after the placement was multiplied in, so the combined matrix takes orbit
        // coordinates straight to clip space.
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
        GLint viewport[4] = {0, 0, 1, 1};
        glGetIntegerv(GL_VIEWPORT, viewport);
        lines.begin(projection * modelview, viewport[2], viewport[3]);
        for (std::int32_t i = 0; i < orbits.count(); ++i) {
            // The scratch array can be overwritten for each orbit because addStrip stores its own
            // transformed vertices.
            orbits.evaluate(i, t0, n, step, trailPoints.data());
            lines.addStrip(trailPoints.data(), trailColours.data(), n);
        }
        lines.draw();
        // The colour array leaves the current colour undefined: end on the last trail point's.
        if (n > 0) {
            const Vec4& last = trailColours[static_cast<std::size_t>(n - 1)];
            glColor4f(last.x, last.y, last.z, last.w);
        }
    }

    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
}

}  // namespace quorvane
