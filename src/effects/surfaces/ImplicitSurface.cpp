#include "effects/surfaces/ImplicitSurface.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/Extensions.h"

namespace quorvane {

namespace {

// Gathers the quads of a pass and draws them as one GL_QUADS array, in emission order: the
// same quads as glNormal3fv / glVertex3fv inside glBegin / glEnd, for a fraction of the calls.
class GlQuadSink final : public QuadSink {
  public:
    explicit GlQuadSink(std::vector<float>& vertices_) : vertices(vertices_) {}
    void begin() override { vertices.clear(); }
    void quad(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d) override {
        for (const RayHit* h : {&a, &b, &c, &d}) {
            vertices.insert(vertices.end(), {h->normal.x, h->normal.y, h->normal.z, h->position.x,
                                             h->position.y, h->position.z});
        }
    }
    void end() override {
        if (vertices.empty()) return;
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        // Only positions and normals come from the array, whatever other code left enabled.
        for (const GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
            if (gl::glClientActiveTextureARB) gl::glClientActiveTextureARB(unit);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_INDEX_ARRAY);
        glDisableClientState(GL_EDGE_FLAG_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        const GLsizei stride = 6 * sizeof(float);
        glNormalPointer(GL_FLOAT, stride, vertices.data());
        glVertexPointer(3, GL_FLOAT, stride, vertices.data() + 3);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / 6));
        glPopClientAttrib();
    }

  private:
    std::vector<float>& vertices;
};

// One glNormal3fv and one glVertex3fv per corner inside glBegin / glEnd: the plain form the
// array sink is measured against.
class GlImmediateSink final : public QuadSink {
  public:
    void begin() override { glBegin(GL_QUADS); }
    void quad(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d) override {
        for (const RayHit* h : {&a, &b, &c, &d}) {
            glNormal3fv(&h->normal.x);
            glVertex3fv(&h->position.x);
        }
    }
    void end() override { glEnd(); }
};

}  // namespace

SurfaceView SurfaceView::fromGl() {
    SurfaceView v;
    glGetIntegerv(GL_VIEWPORT, v.viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, v.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, v.modelview);
    return v;
}

void SampleCache::reset(int columns) {
    stride = columns;
    const std::size_t size = static_cast<std::size_t>(bandRows) * static_cast<std::size_t>(columns);
    if (entries.size() < size) entries.resize(size);
    if (valid.size() < size) valid.resize(size);
    std::memset(valid.data(), 0, valid.size());
    bandTop = 0;
}

void SampleCache::advance() {
    const std::size_t row = static_cast<std::size_t>(stride);
    const std::size_t last = row * (bandRows - 1);
    std::copy_n(entries.begin() + static_cast<std::ptrdiff_t>(last), row, entries.begin());
    std::copy_n(valid.begin() + static_cast<std::ptrdiff_t>(last), row, valid.begin());
    std::memset(valid.data() + row, 0, row * (bandRows - 1));
    bandTop += bandHeight;
}

ImplicitSurface::ImplicitSurface(SurfaceWorkspace& workspace_, float stepScale_, float radius,
                                 int tileSize_)
    : stepScale(stepScale_),
      radiusSquared(radius * radius),
      tileSize(tileSize_),
      workspace(workspace_) {}

void ImplicitSurface::draw(float phase) {
    animate(phase);
    tessellate();
}

void ImplicitSurface::tessellate() {
    if (straightforward) {
        GlImmediateSink gl;
        tessellate(SurfaceView::fromGl(), gl);
    } else {
        GlQuadSink gl(workspace.quadVertices);
        tessellate(SurfaceView::fromGl(), gl);
    }
}

void ImplicitSurface::tessellate(const SurfaceView& view, QuadSink& out) {
    width = view.viewport[2];
    height = view.viewport[3];
    halfWidth = width >> 1;
    halfHeight = height >> 1;
    const float* P = view.projection;
    const float* M = view.modelview;
    right = Vec3(M[0], M[4], M[8]);
    up = Vec3(M[1], M[5], M[9]);
    back = Vec3(M[2], M[6], M[10]);
    const Vec3 T(M[12], M[13], M[14]);
    eye = Vec3(-(M[0] * T.x + M[1] * T.y + M[2] * T.z), -(M[4] * T.x + M[5] * T.y + M[6] * T.z),
               -(M[8] * T.x + M[9] * T.y + M[10] * T.z));
    invProjX = 1.0f / P[0];
    invProjY = 1.0f / P[5];
    counters = Counters{};

    sink = &out;
    out.begin();
    // A viewport under 2 pixels has no ray directions; a tile size that does not divide the
    // cache band would break its row bookkeeping.
    const bool usable = halfWidth > 0 && halfHeight > 0 && tileSize >= 2 &&
                        tileSize <= SampleCache::bandHeight && (tileSize & (tileSize - 1)) == 0;
    if (usable) {
        // Columns up to the right edge of the last tile, which may lie past the viewport.
        const int tilesAcross = (width + tileSize - 1) / tileSize;
        SampleCache& cache = workspace.sampleCache;
        cache.reset(tilesAcross * tileSize / 2 + 1);
        for (int y0 = 0; y0 < height; y0 += tileSize) {
            if (y0 + tileSize > cache.bandTop + SampleCache::bandHeight) {
                cache.advance();
            }
            if (!straightforward && y0 == cache.bandTop) {
                prefetchBand(cache.bandTop,
                             std::min(cache.bandTop + SampleCache::bandHeight, height));
            }
            for (int x0 = 0; x0 < width; x0 += tileSize) subdivide(x0, y0, tileSize);
        }
    }
    out.end();
    sink = nullptr;
}

void ImplicitSurface::subdivide(int x, int y, int s) {
    const RayHit a = sample(x, y);
    const RayHit b = sample(x, y + s);
    const RayHit c = sample(x + s, y + s);
    const RayHit d = sample(x + s, y);
    if (!a.hit && !b.hit && !c.hit && !d.hit) return;
    if (a.hit && b.hit && c.hit && d.hit && (s <= 2 || isFlat(a, b, c, d))) {
        if (sink) sink->quad(a, b, c, d);
        ++counters.quads;
        return;
    }
    if (s > 2) {
        const int h = s >> 1;
        subdivide(x, y, h);
        subdivide(x + h, y, h);
        subdivide(x, y + h, h);
        subdivide(x + h, y + h, h);
    }
}

RayHit ImplicitSurface::sample(int x, int y) {
    SampleCache& cache = workspace.sampleCache;
    if (y < cache.bandTop) {
        std::memset(cache.valid.data(), 0, cache.valid.size());
        cache.bandTop = 0;
    }
    if (y > cache.bandTop + SampleCache::bandHeight) cache.advance();
    const int column = x >> 1;
    // Outside what the band can hold (only when called out of tile order): cast uncached.
    if (column < 0 || column >= cache.stride || y < cache.bandTop ||
        y > cache.bandTop + SampleCache::bandHeight) {
        return castRay(x, y);
    }
    const std::size_t i = cache.index(x, y);
    if (cache.valid[i] == 1) return cache.entries[i];
    cache.entries[i] = castRay(x, y);
    cache.valid[i] = 1;
    return cache.entries[i];
}

bool ImplicitSurface::rayFor(int x, int y, Vec3& D, float& t1, float& t2) const {
    const float u = static_cast<float>(x - halfWidth) * invProjX / static_cast<float>(halfWidth);
    const float v = static_cast<float>(halfHeight - y) * invProjY / static_cast<float>(halfHeight);
    D = Vec3(u * right.x + v * up.x - back.x, u * right.y + v * up.y - back.y,
             u * right.z + v * up.z - back.z);
    const float a = D.dot(D);
    const float b = 2.0f * D.dot(eye);
    const float c = eye.dot(eye) - radiusSquared;
    const float disc = b * b - 4.0f * a * c;
    if (!(disc > 0.0f)) return false;
    const float root = std::sqrt(disc);
    t1 = (-b - root) / (2.0f * a);
    if (t1 < 0.0f) t1 = 0.0f;  // camera inside the sphere
    t2 = (root - b) / (2.0f * a);
    return t2 > 0.0f;  // otherwise the sphere lies behind the camera
}

RayHit ImplicitSurface::castRay(int x, int y) {
    ++counters.rays;
    RayHit r;
    Vec3 d;
    float t1 = 0.0f;
    float t2 = 0.0f;
    if (!rayFor(x, y, d, t1, t2)) return r;
    farT = t2;
    r.t = t1;
    r.hit = march(eye, d, r.position, r.normal, r.t) ? 1 : 0;
    return r;
}

bool ImplicitSurface::march(const Vec3& origin, const Vec3& direction, Vec3& position, Vec3& normal,
                            float& t) {
    const auto f = [this](float x, float y, float z) { return evaluate(x, y, z); };
    return marchRay(f, origin, direction, farT, stepScale, maxStep, tolerance, position, normal, t,
                    counters.evaluations);
}

bool ImplicitSurface::isFlat(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d) {
    const float ac = a.t - c.t;
    const float bd = b.t - d.t;
    return b.normal.dot(d.normal) + a.normal.dot(c.normal) > 1.9f && ac * ac + bd * bd < 0.1f;
}

std::uint64_t ImplicitSurface::castSlots(const std::uint32_t* slots, std::size_t count) {
    SampleCache& cache = workspace.sampleCache;
    std::uint64_t evaluations = 0;
    const auto f = [this](float x, float y, float z) { return evaluate(x, y, z); };
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t slot = slots[i];
        const int x = static_cast<int>(slot % static_cast<std::uint32_t>(cache.stride)) * 2;
        const int y =
            cache.bandTop + static_cast<int>(slot / static_cast<std::uint32_t>(cache.stride)) * 2;
        RayHit& r = cache.entries[slot];
        r = RayHit{};
        Vec3 d;
        float t1 = 0.0f;
        float t2 = 0.0f;
        if (rayFor(x, y, d, t1, t2)) {
            r.t = t1;
            r.hit = marchRay(f, eye, d, t2, stepScale, maxStep, tolerance, r.position, r.normal,
                             r.t, evaluations)
                        ? 1
                        : 0;
        }
    }
    return evaluations;
}

void ImplicitSurface::castBand(const std::vector<std::uint32_t>& slots) {
    if (slots.empty()) return;
    counters.rays += slots.size();
    counters.evaluations +=
        workspace.rayPool.run(slots.size(), [this, &slots](std::size_t begin, std::size_t end) {
            return castSlots(slots.data() + begin, end - begin);
        });
    SampleCache& cache = workspace.sampleCache;
    for (const std::uint32_t slot : slots) cache.valid[slot] = 1;
}

// Casts, level by level, every ray the tile rows starting in [bandTop, bandBottom) will ask
// for, so that the depth-first pass that follows finds them all in the cache. Which rays a
// level needs depends only on the hits of the level above, so the set is exactly the one the
// on-demand order casts, and each ray's result does not depend on when it is cast.
void ImplicitSurface::prefetchBand(int bandTop, int bandBottom) {
    SampleCache& cache = workspace.sampleCache;
    const auto slotOf = [&cache](int x, int y) {
        return static_cast<std::uint32_t>(cache.index(x, y));
    };
    const auto want = [&](int x, int y) {
        const std::uint32_t s = slotOf(x, y);
        if (cache.valid[s] == 0) {
            cache.valid[s] = 2;  // queued
            pending.push_back(s);
        }
    };
    const auto packTile = [](int x, int y) {
        return static_cast<std::uint32_t>(x >> 1) | (static_cast<std::uint32_t>(y >> 1) << 16);
    };
    tiles.clear();
    for (int y0 = bandTop; y0 < bandBottom; y0 += tileSize) {
        for (int x0 = 0; x0 < width; x0 += tileSize) tiles.push_back(packTile(x0, y0 - bandTop));
    }
    for (int s = tileSize; s >= 2 && !tiles.empty(); s >>= 1) {
        pending.clear();
        for (const std::uint32_t tile : tiles) {
            const int x = static_cast<int>(tile & 0xFFFFu) * 2;
            const int y = bandTop + static_cast<int>(tile >> 16) * 2;
            want(x, y);
            want(x, y + s);
            want(x + s, y + s);
            want(x + s, y);
        }
        castBand(pending);
        if (s <= 2) break;
        nextTiles.clear();
        const int h = s >> 1;
        for (const std::uint32_t tile : tiles) {
            const int x = static_cast<int>(tile & 0xFFFFu) * 2;
            const int y = bandTop + static_cast<int>(tile >> 16) * 2;
            const RayHit& a = cache.entries[slotOf(x, y)];
            const RayHit& b = cache.entries[slotOf(x, y + s)];
            const RayHit& c = cache.entries[slotOf(x + s, y + s)];
            const RayHit& d = cache.entries[slotOf(x + s, y)];
            if (!a.hit && !b.hit && !c.hit && !d.hit) continue;
            if (a.hit && b.hit && c.hit && d.hit && isFlat(a, b, c, d)) continue;
            const int ly = y - bandTop;
            nextTiles.push_back(packTile(x, ly));
            nextTiles.push_back(packTile(x + h, ly));
            nextTiles.push_back(packTile(x, ly + h));
            nextTiles.push_back(packTile(x + h, ly + h));
        }
        tiles.swap(nextTiles);
    }
}

}  // namespace quorvane
