#include "effects/surfaces/ImplicitSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/Extensions.h"
#include "gl/GlApi.h"

namespace quorvane {

namespace {

constexpr GLsizei quadStride = 6 * sizeof(float);

// Points GL's vertex and normal arrays at `vertices` (normal then position, six floats a
// corner) inside a pushed client attribute, with every other array off, whatever other code
// left enabled. The caller draws, then pops.
void pushQuadArrays(const float* vertices) {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    for (const GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
        if (gl::glClientActiveTextureARB) gl::glClientActiveTextureARB(unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, quadStride, vertices);
    glVertexPointer(3, GL_FLOAT, quadStride, vertices + 3);
}

// Gathers the quads of a pass into a batch, touching no GL state: natively the corners of
// every quad in emission order, for one GL_QUADS array (the same quads as glNormal3fv /
// glVertex3fv inside glBegin / glEnd, for a fraction of the calls).
class BatchSink final : public QuadSink {
  public:
    BatchSink(QuadBatch& batch_, SurfaceWorkspace& workspace_)
        : batch(batch_), workspace(workspace_) {}
#if !defined(__EMSCRIPTEN__)
    void begin() override { batch.vertices.clear(); }
    void quad(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d) override {
        for (const RayHit* h : {&a, &b, &c, &d}) {
            batch.vertices.insert(batch.vertices.end(),
                                  {h->normal.x, h->normal.y, h->normal.z, h->position.x,
                                   h->position.y, h->position.z});
        }
    }
#else
    // The page's batch: a corner that an earlier quad of the pass already sent (the same
    // cache entry, with the same bits) is sent once and drawn by index. The vertices and the
    // triangles are those of the array, so are the pixels; a frame uploads about a third of
    // the bytes.
    void begin() override {
        batch.vertices.clear();
        batch.indices.clear();
    }
    void quad(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d) override {
        const std::uint32_t ia = corner(a), ib = corner(b), ic = corner(c), id = corner(d);
        batch.indices.insert(batch.indices.end(), {ia, ib, ic, ia, ic, id});
    }

  private:
    // The index of the vertex for hit h, sent now unless its cache entry's vertex is still the
    // same. Entries are compared by their bits, so a stale index from another pass or band
    // is never taken for a different corner.
    std::uint32_t corner(const RayHit& h) {
        std::vector<float>& vertices = batch.vertices;
        const float v[6] = {h.normal.x,   h.normal.y,   h.normal.z,
                            h.position.x, h.position.y, h.position.z};
        const auto next = static_cast<std::uint32_t>(vertices.size() / 6);
        const std::vector<RayHit>& entries = workspace.sampleCache.entries;
        const auto at = reinterpret_cast<std::uintptr_t>(&h);
        const auto first = reinterpret_cast<std::uintptr_t>(entries.data());
        if (at >= first && at < first + entries.size() * sizeof(RayHit)) {
            const std::size_t slot = (at - first) / sizeof(RayHit);
            if (workspace.entryVertex.size() < entries.size())
                workspace.entryVertex.resize(entries.size(), 0xFFFFFFFFu);
            std::uint32_t& k = workspace.entryVertex[slot];
            if (k < next && std::memcmp(vertices.data() + std::size_t{k} * 6, v, sizeof v) == 0)
                return k;
            k = next;
        }
        vertices.insert(vertices.end(), v, v + 6);
        return next;
    }
#endif

  private:
    QuadBatch& batch;
    [[maybe_unused]] SurfaceWorkspace& workspace;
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

ImplicitSurface::ImplicitSurface(SurfaceWorkspace& workspace_, const SurfaceTuning& tuning_)
    : workspace(workspace_), tuning(tuning_) {}

void ImplicitSurface::draw(float phase) {
    const SurfaceView view = SurfaceView::fromGl();
    if (castPath == CastPath::Plain) {
        workspace.ahead.settle();
        animate(phase);
        GlImmediateSink gl;
        tessellate(view, gl);
        return;
    }
    if (QuadBatch* ahead = workspace.ahead.take(*this, phase, view)) {
        drawBatch(*ahead);
        return;
    }
    workspace.ahead.settle();
    castInto(phase, view, workspace.batch);
    drawBatch(workspace.batch);
}

bool ImplicitSurface::castAhead(float phase, const SurfaceView& view) {
    if (castPath == CastPath::Plain || !AheadPasses::available()) return false;
    // Helper threads start from the drawing thread: the page's threads can only be started
    // from its main thread.
    workspace.rayPool.startHelpers();
    return workspace.ahead.queue(*this, phase, view);
}

void ImplicitSurface::castInto(float phase, const SurfaceView& view, QuadBatch& batch) {
    animate(phase);
    BatchSink out(batch, workspace);
    tessellate(view, out);
}

void ImplicitSurface::drawBatch(QuadBatch& batch) {
    const std::vector<float>& vertices = batch.vertices;
    if (vertices.empty()) return;
    pushQuadArrays(vertices.data());
#if !defined(__EMSCRIPTEN__)
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / 6));
#else
    const std::vector<std::uint32_t>& indices = batch.indices;
    const auto count = static_cast<GLsizei>(indices.size());
    GLint shading = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shading);
    if (shading == GL_FLAT) {
        // A flat quad takes its last corner's colour, a triangle its own last: the corners
        // go out in quad order as the array sink sends them.
        std::vector<float> corners;
        corners.reserve(indices.size() / 6 * 24);
        for (std::size_t q = 0; q < indices.size(); q += 6) {
            for (const std::size_t k : {q, q + 1, q + 2, q + 5}) {
                const float* from = vertices.data() + std::size_t{indices[k]} * 6;
                corners.insert(corners.end(), from, from + 6);
            }
        }
        glNormalPointer(GL_FLOAT, quadStride, corners.data());
        glVertexPointer(3, GL_FLOAT, quadStride, corners.data() + 3);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(corners.size() / 6));
    } else if (vertices.size() / 6 <= 0x10000) {
        workspace.shortIndices.assign(indices.begin(), indices.end());
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, workspace.shortIndices.data());
    } else {
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, indices.data());
    }
#endif
    glPopClientAttrib();
}

void ImplicitSurface::tessellate(const SurfaceView& view, QuadSink& out) {
    camera = RayCamera(view);
    const int width = camera.width;
    const int height = camera.height;
    const int tileSize = tuning.tileSize;
    const bool plain = castPath == CastPath::Plain;
    counters = Counters{};
    passLanes = workspace.rayPool.lanes();
    beginPass();

    sink = &out;
    out.begin();
    // A viewport under 2 pixels has no ray directions; a tile size that does not divide the
    // cache band would break its row bookkeeping.
    const bool usable = camera.halfWidth > 0 && camera.halfHeight > 0 && tileSize >= 2 &&
                        tileSize <= SampleCache::bandHeight && (tileSize & (tileSize - 1)) == 0;
    if (usable) {
        // Columns up to the right edge of the last tile, which may lie past the viewport.
        const int tilesAcross = (width + tileSize - 1) / tileSize;
        SampleCache& cache = workspace.sampleCache;
        cache.reset(tilesAcross * tileSize / 2 + 1);
        for (int y0 = 0; y0 < height; y0 += tileSize) {
            // A pass cast ahead that no frame will draw stops here.
            if (workspace.ahead.stopRequested()) break;
            if (y0 + tileSize > cache.bandTop + SampleCache::bandHeight) {
                cache.advance();
            }
            if (!plain && y0 == cache.bandTop) {
                prefetchBand(cache.bandTop,
                             std::min(cache.bandTop + SampleCache::bandHeight, height));
            }
            for (int x0 = 0; x0 < width; x0 += tileSize) {
                if (plain) {
                    subdivide(x0, y0, tileSize);
                } else {
                    subdivideCached(cache, x0, y0, tileSize);
                }
            }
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

// subdivide for a tile row whose samples are all in the band already: reads them in place.
void ImplicitSurface::subdivideCached(const SampleCache& cache, int x, int y, int s) {
    const RayHit& a = cache.entries[cache.index(x, y)];
    const RayHit& b = cache.entries[cache.index(x, y + s)];
    const RayHit& c = cache.entries[cache.index(x + s, y + s)];
    const RayHit& d = cache.entries[cache.index(x + s, y)];
    if (!a.hit && !b.hit && !c.hit && !d.hit) return;
    if (a.hit && b.hit && c.hit && d.hit && (s <= 2 || isFlat(a, b, c, d))) {
        sink->quad(a, b, c, d);
        ++counters.quads;
        return;
    }
    if (s > 2) {
        const int h = s >> 1;
        subdivideCached(cache, x, y, h);
        subdivideCached(cache, x + h, y, h);
        subdivideCached(cache, x, y + h, h);
        subdivideCached(cache, x + h, y + h, h);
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

RayHit ImplicitSurface::castRay(int x, int y) {
    ++counters.rays;
    RayHit r;
    const auto ray = camera.rayFor(x, y, tuning.radiusSquared);
    if (!ray) return r;
    r.t = ray->enter;
    const auto f = [this](float px, float py, float pz) { return evaluate(px, py, pz); };
    r.hit = marchRay(f, camera.eye, ray->direction, ray->leave, tuning, r.position, r.normal, r.t,
                     counters.evaluations)
                ? 1
                : 0;
    return r;
}

bool ImplicitSurface::isFlat(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d) {
    const float ac = a.t - c.t;
    const float bd = b.t - d.t;
    return b.normal.dot(d.normal) + a.normal.dot(c.normal) > 1.9f && ac * ac + bd * bd < 0.1f;
}

CastJob ImplicitSurface::jobFor(const std::uint32_t* slots) const {
    SampleCache& cache = workspace.sampleCache;
    CastJob job;
    job.entries = cache.entries.data();
    job.slots = slots;
    job.stride = static_cast<std::uint32_t>(cache.stride);
    job.bandTop = cache.bandTop;
    job.camera = camera;
    job.tuning = tuning;
    return job;
}

std::uint64_t ImplicitSurface::castSlots(const std::uint32_t* slots, RaySource& source) {
    const auto f = [this](float x, float y, float z) { return evaluate(x, y, z); };
    return castRange(f, jobFor(slots), source);
}

void ImplicitSurface::castBand(const std::vector<std::uint32_t>& slots) {
    if (slots.empty()) return;
    counters.rays += slots.size();
    counters.evaluations += workspace.rayPool.run(slots.size(), [this, &slots](RaySource& source) {
        return castSlots(slots.data(), source);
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
    const int tileSize = tuning.tileSize;
    tiles.clear();
    for (int y0 = bandTop; y0 < bandBottom; y0 += tileSize) {
        for (int x0 = 0; x0 < camera.width; x0 += tileSize) {
            tiles.push_back(packTile(x0, y0 - bandTop));
        }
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
