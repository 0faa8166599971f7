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

namespace {

using lanes::LaneMask;
using lanes::Lanes;

// Four points in lanes, one vector per component.
struct FourPoints {
    Lanes x, y, z;
};

// The x, y and z of four screen positions, and back (with w = 1).
FourPoints gatherFour(const Vec4* p) {
    return {Lanes{p[0].x, p[1].x, p[2].x, p[3].x}, Lanes{p[0].y, p[1].y, p[2].y, p[3].y},
            Lanes{p[0].z, p[1].z, p[2].z, p[3].z}};
}

void scatterFour(const FourPoints& p, Vec4* out) {
    for (int l = 0; l < 4; ++l) out[l] = Vec4(p.x[l], p.y[l], p.z[l], 1.0f);
}

// projectToScreen for four points: the same operations in each lane; a lane that does not
// project is (0, 0, 1) and clear in the mask.
LaneMask projectFourToScreen(const Mat4& clip, const FourPoints& p, FourPoints& out) {
    using lanes::select;
    const float* m = clip.m;
    const Lanes w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    const Lanes r1 = 1.0f / w;
    const Lanes sx = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) * r1;
    const Lanes sy = (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) * r1;
    const Lanes sz = (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]) * r1;
    // A finite x less itself is 0; infinity's and NaN's are NaN.
    const LaneMask projected = (w >= minClipW || w <= -minClipW) & (sx - sx == 0.0f) &
                               (sy - sy == 0.0f) & (sz - sz == 0.0f);
    out.x = select(projected, sx, Lanes{});
    out.y = select(projected, sy, Lanes{});
    out.z = select(projected, sz, Lanes{} + 1.0f);
    return projected;
}

// Half a streak's width at screen depth z, larger for nearer particles; at or beyond the far
// plane it is not positive and there is nothing to draw.
template <class T>
T halfWidthAt(T z, float widthScale) {
    return (1.0f - z) * widthScale;
}

// The last frame's screen motion of a particle now at s, before at q: its direction (along x
// when there is none), the way back to q (none below minMotion, cut to maxMotion) and its
// length (the graded style's is cut likewise).
template <class T>
struct ScreenMotion {
    T ux, uy;
    T backX, backY;
    T length;
};

ScreenMotion<float> screenMotion(const Vec4& s, const Vec4& q, bool graded) {
    ScreenMotion<float> m = {1.0f, 0.0f, q.x - s.x, q.y - s.y, 0.0f};
    m.length = std::sqrt(m.backX * m.backX + m.backY * m.backY);
    if (m.length >= minMotion) {
        m.ux = (s.x - q.x) / m.length;
        m.uy = (s.y - q.y) / m.length;
    } else {
        m.backX = 0.0f;
        m.backY = 0.0f;
    }
    if (m.length > maxMotion) {
        const float cut = maxMotion / m.length;
        m.backX *= cut;
        m.backY *= cut;
        if (graded) m.length = maxMotion;
    }
    return m;
}

// screenMotion for four particles, lane by lane.
ScreenMotion<Lanes> screenMotion(const FourPoints& s, const FourPoints& q, bool graded) {
    using lanes::select;
    Lanes dx = q.x - s.x;
    Lanes dy = q.y - s.y;
    Lanes len = lanes::sqrtLanes(dx * dx + dy * dy);
    const LaneMask moving = len >= minMotion;
    const Lanes ux = select(moving, (s.x - q.x) / len, Lanes{} + 1.0f);
    const Lanes uy = select(moving, (s.y - q.y) / len, Lanes{});
    dx = select(moving, dx, Lanes{});
    dy = select(moving, dy, Lanes{});
    const LaneMask cut = len > maxMotion;
    const Lanes scale = maxMotion / len;
    dx = select(cut, dx * scale, dx);
    dy = select(cut, dy * scale, dy);
    if (graded) len = select(cut, Lanes{} + maxMotion, len);
    return {ux, uy, dx, dy, len};
}

// x without its fraction (towards zero, as static_cast<int> drops it).
float wholePart(float x) { return static_cast<float>(static_cast<int>(x)); }

Lanes wholePart(Lanes x) {
    return __builtin_convertvector(__builtin_convertvector(x, LaneMask), Lanes);
}

// What a streak's quad is drawn with: the corners in the order of the quad (tail and head on
// one side of the motion, head and tail on the other), the part of the sheet stretched over
// it (s from 0 to s1, t from t0 to t1) and, graded, the colour of its corners.
template <class T>
struct StreakQuad {
    T x[4], y[4];
    T s1, t0, t1;
    T red, green, blue;
};

// The quad of a particle's streak at s (Vec4 or FourPoints) of half width r: the head half a
// width ahead of s, the tail twice the motion back and half a width behind, the sides half a
// width either way. Plain, it takes one sprite cell; graded, longer streaks are dimmer and take
// a longer capsule further down the sheet. `colour` is the scene's, 0..255.
template <class Point, class T>
StreakQuad<T> streakQuad(const Point& s, const ScreenMotion<T>& m, T r, bool graded,
                         const float (&colour)[3]) {
    const T tx = s.x + 2.0f * m.backX;
    const T ty = s.y + 2.0f * m.backY;
    const T ddx = r * m.ux, ddy = r * m.uy;
    const T nx = -ddy, ny = ddx;
    const T tailX = tx - ddx, tailY = ty - ddy;
    const T headX = s.x + ddx, headY = s.y + ddy;
    StreakQuad<T> q = {{tailX + nx, headX + nx, headX - nx, tailX - nx},
                       {tailY + ny, headY + ny, headY - ny, tailY - ny},
                       T{} + cell,
                       T{},
                       T{} + cell,
                       T{},
                       T{},
                       T{}};
    if (!graded) return q;
    q.s1 = 4.0f * m.length + cell;
    q.t0 = wholePart(128.0f * m.length) * 0.0625f;
    q.t1 = q.t0 + cell;
    const T f = 1.1f - 8.0f * m.length;
    q.red = f * colour[0] * inv255;
    q.green = f * colour[1] * inv255;
    q.blue = f * colour[2] * inv255;
    return q;
}

// Lane l of four quads.
StreakQuad<float> laneOf(const StreakQuad<Lanes>& q, int l) {
    return {{q.x[0][l], q.x[1][l], q.x[2][l], q.x[3][l]},
            {q.y[0][l], q.y[1][l], q.y[2][l], q.y[3][l]},
            q.s1[l],
            q.t0[l],
            q.t1[l],
            q.red[l],
            q.green[l],
            q.blue[l]};
}

Mat4 currentMatrix(GLenum which) {
    Mat4 m;
    glGetFloatv(which, m.m);
    return m;
}

}  // namespace

// One frame of a streak style: every particle's screen position, kept for the next frame, and
// the quad of each streak that draws, written into the scene's vertex (and colour) arrays.
class ParticleSceneEffect::StreakFrame {
  public:
    StreakFrame(ParticleSceneEffect& scene_, const Mat4& clip_, bool graded_, bool anyFrame_)
        : scene(scene_),
          clip(clip_),
          widthScale(graded_ ? 0.15f : 0.16f),
          graded(graded_),
          anyFrame(anyFrame_),
          count(scene_.system->count),
          particles(scene_.system->particles.data()),
          positionsBeforeStep(scene_.positionsBeforeStep.data()),
          between(scene_.between),
          fraction(scene_.fraction),
          prev(scene_.previousScreen().data()),
          next(scene_.nextScreen().data()),
          v(scene_.vertices.data()),
          rgb(scene_.colors.data()),
          colour{static_cast<float>(scene_.color[0]), static_cast<float>(scene_.color[1]),
                 static_cast<float>(scene_.color[2])} {}

    // Particles 0, 1, ... four at a time, each lane doing what drawOneAtATime does for one
    // particle; returns the first particle left over.
    std::int32_t drawFourAtATime() {
        std::int32_t i = 0;
        for (; count - i >= 4; i += 4) {
            FourPoints s;
            const LaneMask projected = projectFourToScreen(clip, drawnPositionsOfFour(i), s);
            const FourPoints q = gatherFour(prev + i);
            scatterFour(s, next + i);
            const Lanes r = halfWidthAt(s.z, widthScale);
            const LaneMask draws = projected & (halfWidthAt(q.z, widthScale) > 0.0f) & (r > 0.0f);
            if (!anyFrame || !(draws[0] | draws[1] | draws[2] | draws[3])) continue;
            const StreakQuad<Lanes> quads =
                streakQuad(s, screenMotion(s, q, graded), r, graded, colour);
            for (int l = 0; l < 4; ++l) {
                if (draws[l]) writeQuad(laneOf(quads, l));
            }
        }
        return i;
    }

    // The same for particles first, first + 1, ... to the end, one at a time.
    void drawOneAtATime(std::int32_t first) {
        for (std::int32_t i = first; i < count; ++i) {
            Vec4 s;
            // A particle in the camera's own plane has no screen position; it is left out.
            const bool projected = projectToScreen(clip, scene.drawnPosition(i), s);
            const Vec4 q = prev[i];
            next[i] = s;
            const float r = halfWidthAt(s.z, widthScale);
            // Nothing at or beyond the far plane, now or in the previous frame.
            if (!(projected && anyFrame && halfWidthAt(q.z, widthScale) > 0.0f && r > 0.0f)) {
                continue;
            }
            writeQuad(streakQuad(s, screenMotion(s, q, graded), r, graded, colour));
        }
    }

    std::int32_t getQuadCount() const { return quadCount; }

  private:
    // drawnPosition of particles i to i + 3, lane by lane: on the way from the state before
    // the step, or, for a jump, where the nearer state has it.
    FourPoints drawnPositionsOfFour(std::int32_t i) const {
        using lanes::select;
        FourPoints p;
        Lanes ignored[3];
        lanes::load(particles + i, p.x, p.y, p.z, ignored[0], ignored[1], ignored[2]);
        if (!between) return p;
        const Vec3* before = positionsBeforeStep + i;
        const Lanes ax = {before[0].x, before[1].x, before[2].x, before[3].x};
        const Lanes ay = {before[0].y, before[1].y, before[2].y, before[3].y};
        const Lanes az = {before[0].z, before[1].z, before[2].z, before[3].z};
        const Lanes dx = p.x - ax, dy = p.y - ay, dz = p.z - az;
        const LaneMask jumps = dx * dx + dy * dy + dz * dz > jumpSquared;
        const bool nearerBefore = fraction < 0.5f;
        return {select(jumps, nearerBefore ? ax : p.x, ax + dx * fraction),
                select(jumps, nearerBefore ? ay : p.y, ay + dy * fraction),
                select(jumps, nearerBefore ? az : p.z, az + dz * fraction)};
    }

    // Appends q's four vertices and, graded, their colour.
    void writeQuad(const StreakQuad<float>& q) {
        v[0] = {0.0f, q.t0, q.x[0], q.y[0], 0.0f};
        v[1] = {q.s1, q.t0, q.x[1], q.y[1], 0.0f};
        v[2] = {q.s1, q.t1, q.x[2], q.y[2], 0.0f};
        v[3] = {0.0f, q.t1, q.x[3], q.y[3], 0.0f};
        v += 4;
        ++quadCount;
        if (!graded) return;
        for (int corner = 0; corner < 4; ++corner, rgb += 3) {
            rgb[0] = q.red;
            rgb[1] = q.green;
            rgb[2] = q.blue;
        }
    }

    const ParticleSceneEffect& scene;
    // Copies, so that the loops keep them in registers whatever the vertex stores may touch.
    const Mat4 clip;
    const float widthScale;
    const bool graded;
    // Off on a row's first frame of plain streaks: they start from the second.
    const bool anyFrame;
    const std::int32_t count;
    const Particle* particles;
    const Vec3* positionsBeforeStep;
    const bool between;
    const float fraction;
    const Vec4* prev;
    Vec4* next;
    QuadVertex* v;
    float* rgb;
    const float colour[3];
    std::int32_t quadCount = 0;
};

// Flattened: the frame's steps become one loop again, its state in registers, as fast as a
// single function.
[[gnu::flatten]] void ParticleSceneEffect::drawStreaksWith(const EffectState& state, bool graded) {
    const Mat4 projection = currentMatrix(GL_PROJECTION_MATRIX);
    const Mat4 clip = projection * currentMatrix(GL_MODELVIEW_MATRIX);
    // Vertices go straight in normalised device coordinates.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    beginStyle(true);

    // A row's first frame has no previous positions: take the current ones.
    if (state.frameCount == 0) projectDrawnPositions(clip, previousScreen().data());
    glColor3ub(color[0], color[1], color[2]);
    StreakFrame frame(*this, clip, graded, graded || state.frameCount != 0);
    frame.drawOneAtATime(frame.drawFourAtATime());
    drawnQuads = frame.getQuadCount();
    sendQuads(true, graded);
    endStyle();

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace quorvane
