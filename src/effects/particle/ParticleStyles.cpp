// The four ways a particle scene draws its particles: one quad per particle, additive, in the
// scene's colour. The quads go to OpenGL from vertex arrays filled on the CPU (the same
// vertices immediate mode would send, at a fraction of the call cost).
#include <cmath>

#include "effects/particle/ParticleLanes.h"
#include "effects/particle/ParticleProjection.h"
#include "effects/particle/ParticleSceneEffect.h"
#include "gl/GlApi.h"

namespace quorvane {

namespace {
// Width of 15 texels of the 256-texel sheet: one sprite cell.
constexpr float cell = 0.058593f;
// 1/255 as a float: a colour byte to 0..1.
constexpr float inv255 = 0.003921569f;
// Screen motion below this is no motion; above the limit it is cut.
constexpr float minMotion = 0.0005f;
constexpr float maxMotion = 0.125f;
}  // namespace

void ParticleSceneEffect::beginStyle(bool textured) {
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_BLEND);
    if (textured && particleTexture != nullptr) {
        glEnable(GL_TEXTURE_2D);
        particleTexture->apply();
    } else {
        // Without the sheet the quads are drawn plain rather than not at all.
        glDisable(GL_TEXTURE_2D);
    }
}

void ParticleSceneEffect::sendQuads(bool textured, bool coloured) {
    if (drawnQuads <= 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(QuadVertex), &vertices[0].x);
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &vertices[0].s);
    }
    if (coloured) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, colors.data());
    }
    glDrawArrays(GL_QUADS, 0, 4 * drawnQuads);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (coloured) {
        glDisableClientState(GL_COLOR_ARRAY);
        // The colour array leaves the current colour undefined: keep the last one drawn.
        const float* last = &colors[static_cast<std::size_t>(4 * drawnQuads - 1) * 3];
        glColor3f(last[0], last[1], last[2]);
    }
}

void ParticleSceneEffect::endStyle() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void ParticleSceneEffect::drawSprites(const EffectState& /*state*/) {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The camera's x and y axes in world space, scaled to half a sprite.
    const Vec3 right(0.04f * m[0], 0.04f * m[4], 0.04f * m[8]);
    const Vec3 up(0.04f * m[1], 0.04f * m[5], 0.04f * m[9]);
    beginStyle(true);
    glColor3ub(color[0], color[1], color[2]);
    QuadVertex* v = vertices.data();
    for (std::int32_t i = 0; i < system->count; ++i, v += 4) {
        const Vec3 p = drawnPosition(i);
        const Vec3 a = p - right - up;
        const Vec3 b = p + right - up;
        const Vec3 c = p + right + up;
        const Vec3 d = p - right + up;
        v[0] = {0.0f, 0.0f, a.x, a.y, a.z};
        v[1] = {cell, 0.0f, b.x, b.y, b.z};
        v[2] = {cell, cell, c.x, c.y, c.z};
        v[3] = {0.0f, cell, d.x, d.y, d.z};
    }
    drawnQuads = system->count;
    sendQuads(true, false);
    endStyle();
}

void ParticleSceneEffect::drawBars(const EffectState& /*state*/) {
    beginStyle(false);
    glColor3ub(color[0], color[1], color[2]);
    QuadVertex* v = vertices.data();
    // Thin upright bars along the world axes, not turned to the camera.
    for (std::int32_t i = 0; i < system->count; ++i, v += 4) {
        const Vec3 p = drawnPosition(i);
        v[0] = {0.0f, 0.0f, p.x - 0.01f, p.y - 0.05f, p.z};
        v[1] = {0.0f, 0.0f, p.x + 0.01f, p.y - 0.05f, p.z};
        v[2] = {0.0f, 0.0f, p.x + 0.01f, p.y + 0.05f, p.z};
        v[3] = {0.0f, 0.0f, p.x - 0.01f, p.y + 0.05f, p.z};
    }
    drawnQuads = system->count;
    sendQuads(false, false);
    endStyle();
}

void ParticleSceneEffect::drawStreaks(const EffectState& state) { drawStreaksWith(state, false); }

void ParticleSceneEffect::drawGradedStreaks(const EffectState& state) {
    drawStreaksWith(state, true);
}

void ParticleSceneEffect::drawStreaksWith(const EffectState& state, bool graded) {
    const float k = graded ? 0.15f : 0.16f;
    Mat4 projection, modelview;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
    const Mat4 clip = projection * modelview;

    // Vertices go straight in normalised device coordinates.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    beginStyle(true);

    const std::int32_t n = system->count;
    Vec4* prev = previousScreen().data();
    Vec4* next = nextScreen().data();
    // A row's first frame has no previous positions: take the current ones.
    if (state.frameCount == 0) {
        for (std::int32_t i = 0; i < n; ++i) projectToScreen(clip, drawnPosition(i), prev[i]);
    }

    glColor3ub(color[0], color[1], color[2]);
    const float red = static_cast<float>(color[0]);
    const float green = static_cast<float>(color[1]);
    const float blue = static_cast<float>(color[2]);
    const bool anyFrame = graded || state.frameCount != 0;
    QuadVertex* v = vertices.data();
    float* rgb = colors.data();
    std::int32_t quads = 0;
    // Writes the quad of a streak that draws: corners (x, y) in the order of the quad, the
    // texture cell's far s and its t range, and (graded) the colour of its four corners.
    const auto emit = [&](const float(&c)[4][2], float s1, float t0, float t1, float cr, float cg,
                          float cb) {
        if (graded) {
            for (int corner = 0; corner < 4; ++corner, rgb += 3) {
                rgb[0] = cr;
                rgb[1] = cg;
                rgb[2] = cb;
            }
        }
        v[0] = {0.0f, t0, c[0][0], c[0][1], 0.0f};
        v[1] = {s1, t0, c[1][0], c[1][1], 0.0f};
        v[2] = {s1, t1, c[2][0], c[2][1], 0.0f};
        v[3] = {0.0f, t1, c[3][0], c[3][1], 0.0f};
        v += 4;
        ++quads;
    };

    std::int32_t i = 0;
    // Four particles at a time: the same operations as one at a time below, lane by lane.
    {
        using namespace lanes;
        const float* m = clip.m;
        const Particle* particles = system->particles.data();
        for (; n - i >= 4; i += 4) {
            Lanes px, py, pz, ignored[3];
            load(particles + i, px, py, pz, ignored[0], ignored[1], ignored[2]);
            if (between) {
                // drawnPosition: on the way from the state before the step, or, for a jump,
                // where the nearer state has it.
                const Vec3* before = positionsBeforeStep.data() + i;
                const Lanes ax = {before[0].x, before[1].x, before[2].x, before[3].x};
                const Lanes ay = {before[0].y, before[1].y, before[2].y, before[3].y};
                const Lanes az = {before[0].z, before[1].z, before[2].z, before[3].z};
                const Lanes dx = px - ax, dy = py - ay, dz = pz - az;
                const LaneMask jumps = dx * dx + dy * dy + dz * dz > jumpSquared;
                const bool nearerBefore = fraction < 0.5f;
                px = select(jumps, nearerBefore ? ax : px, ax + dx * fraction);
                py = select(jumps, nearerBefore ? ay : py, ay + dy * fraction);
                pz = select(jumps, nearerBefore ? az : pz, az + dz * fraction);
            }
            // projectToScreen
            const Lanes w = m[3] * px + m[7] * py + m[11] * pz + m[15];
            const Lanes r1 = 1.0f / w;
            Lanes sx = (m[0] * px + m[4] * py + m[8] * pz + m[12]) * r1;
            Lanes sy = (m[1] * px + m[5] * py + m[9] * pz + m[13]) * r1;
            Lanes sz = (m[2] * px + m[6] * py + m[10] * pz + m[14]) * r1;
            // A finite x less itself is 0; infinity's and NaN's are NaN.
            const LaneMask projected = (w >= minClipW || w <= -minClipW) & (sx - sx == 0.0f) &
                                       (sy - sy == 0.0f) & (sz - sz == 0.0f);
            sx = select(projected, sx, Lanes{});
            sy = select(projected, sy, Lanes{});
            sz = select(projected, sz, Lanes{} + 1.0f);
            const Lanes qx = {prev[i].x, prev[i + 1].x, prev[i + 2].x, prev[i + 3].x};
            const Lanes qy = {prev[i].y, prev[i + 1].y, prev[i + 2].y, prev[i + 3].y};
            const Lanes qz = {prev[i].z, prev[i + 1].z, prev[i + 2].z, prev[i + 3].z};
            for (int l = 0; l < 4; ++l) next[i + l] = Vec4(sx[l], sy[l], sz[l], 1.0f);

            const Lanes r = (1.0f - sz) * k;
            const LaneMask draws = projected & ((1.0f - qz) * k > 0.0f) & (r > 0.0f);
            if (!anyFrame || !(draws[0] | draws[1] | draws[2] | draws[3])) continue;
            Lanes dx = qx - sx;
            Lanes dy = qy - sy;
            Lanes len = sqrtLanes(dx * dx + dy * dy);
            const LaneMask moving = len >= minMotion;
            const Lanes ux = select(moving, (sx - qx) / len, Lanes{} + 1.0f);
            const Lanes uy = select(moving, (sy - qy) / len, Lanes{});
            dx = select(moving, dx, Lanes{});
            dy = select(moving, dy, Lanes{});
            const LaneMask cut = len > maxMotion;
            const Lanes scale = maxMotion / len;
            dx = select(cut, dx * scale, dx);
            dy = select(cut, dy * scale, dy);
            if (graded) len = select(cut, Lanes{} + maxMotion, len);
            const Lanes tx = sx + 2.0f * dx;
            const Lanes ty = sy + 2.0f * dy;
            const Lanes ddx = r * ux, ddy = r * uy;
            const Lanes nx = -ddy, ny = ddx;
            const Lanes tailX = tx - ddx, tailY = ty - ddy;
            const Lanes headX = sx + ddx, headY = sy + ddy;
            for (int l = 0; l < 4; ++l) {
                if (!draws[l]) continue;
                const float c[4][2] = {{tailX[l] + nx[l], tailY[l] + ny[l]},
                                       {headX[l] + nx[l], headY[l] + ny[l]},
                                       {headX[l] - nx[l], headY[l] - ny[l]},
                                       {tailX[l] - nx[l], tailY[l] - ny[l]}};
                if (!graded) {
                    emit(c, cell, 0.0f, cell, 0.0f, 0.0f, 0.0f);
                    continue;
                }
                const float length = len[l];
                const int band = static_cast<int>(128.0f * length);
                const float t0 = static_cast<float>(band) * 0.0625f;
                const float f = 1.1f - 8.0f * length;
                emit(c, 4.0f * length + cell, t0, t0 + cell, f * red * inv255, f * green * inv255,
                     f * blue * inv255);
            }
        }
    }
    for (; i < n; ++i) {
        Vec4 s;
        // A particle in the camera's own plane has no screen position; it is left out.
        const bool projected = projectToScreen(clip, drawnPosition(i), s);
        const Vec4 q = prev[i];
        next[i] = s;
        // Half the streak's width, larger for nearer particles; at or beyond the far plane
        // (now or in the previous frame) there is nothing to draw.
        const float r = (1.0f - s.z) * k;
        const bool draws = projected && anyFrame && (1.0f - q.z) * k > 0.0f && r > 0.0f;
        if (!draws) continue;

        float dx = q.x - s.x;
        float dy = q.y - s.y;
        float len = std::sqrt(dx * dx + dy * dy);
        float ux = 1.0f, uy = 0.0f;
        if (len >= minMotion) {
            ux = (s.x - q.x) / len;
            uy = (s.y - q.y) / len;
        } else {
            dx = 0.0f;
            dy = 0.0f;
        }
        if (len > maxMotion) {
            const float cut = maxMotion / len;
            dx *= cut;
            dy *= cut;
            if (graded) len = maxMotion;
        }
        // The tail: twice the last frame's screen motion behind the particle.
        const float tx = s.x + 2.0f * dx;
        const float ty = s.y + 2.0f * dy;
        const float ddx = r * ux, ddy = r * uy;
        const float nx = -ddy, ny = ddx;
        const float c[4][2] = {{tx - ddx + nx, ty - ddy + ny},
                               {s.x + ddx + nx, s.y + ddy + ny},
                               {s.x + ddx - nx, s.y + ddy - ny},
                               {tx - ddx - nx, ty - ddy - ny}};
        if (!graded) {
            emit(c, cell, 0.0f, cell, 0.0f, 0.0f, 0.0f);
            continue;
        }
        // Longer streaks are dimmer and take a longer capsule further down the sheet.
        const int band = static_cast<int>(128.0f * len);
        const float t0 = static_cast<float>(band) * 0.0625f;
        const float f = 1.1f - 8.0f * len;
        emit(c, 4.0f * len + cell, t0, t0 + cell, f * red * inv255, f * green * inv255,
             f * blue * inv255);
    }
    drawnQuads = quads;
    sendQuads(true, graded);
    endStyle();

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace quorvane
