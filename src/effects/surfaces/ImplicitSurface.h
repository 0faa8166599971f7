#pragma once

#include <cstdint>
#include <vector>

#include "effects/surfaces/AheadPasses.h"
#include "effects/surfaces/RayCamera.h"
#include "effects/surfaces/RayPool.h"
#include "math/Vec3.h"

namespace quorvane {

// The result of one ray.
struct RayHit {
    float t = 0.0f;  // ray parameter where marching stopped (before refinement)
    Vec3 position;   // hit point, world coordinates
    Vec3 normal;     // unit normal, pointing out of the solid
    int hit = 0;     // 1 if the ray met the surface; the other fields are meaningless otherwise
};

// How a surface is cast: the marching, its bound and the starting tiles.
struct SurfaceTuning {
    float stepScale = 1.0f;      // turns a field value into a marching step
    float radiusSquared = 1.0f;  // the bounding sphere around the origin, squared
    int tileSize = 16;           // edge of the starting tiles in pixels: a power of 2, 2..64
    float maxStep = 0.4f;        // the longest marching step, in ray-parameter units
    float tolerance = 0.001f;    // a field value this close to 0 is on the surface
};

// A surface's tuning from its step scale, bounding radius, starting tile and longest step.
constexpr SurfaceTuning tuningOf(float stepScale, float radius, int tileSize,
                                 float maxStep = SurfaceTuning{}.maxStep) {
    return {.stepScale = stepScale,
            .radiusSquared = radius * radius,
            .tileSize = tileSize,
            .maxStep = maxStep};
}

// The rays of one band for one caster thread: cache slot numbers into `entries`, whose
// sample positions follow from the band's top row and the cache stride, and the camera and
// tuning of the pass.
struct CastJob {
    RayHit* entries = nullptr;
    const std::uint32_t* slots = nullptr;
    std::uint32_t stride = 1;
    int bandTop = 0;
    RayCamera camera;
    SurfaceTuning tuning;
};

class ImplicitSurface;
// Casts the job's rays with `lanes` SIMD lanes (1, 4, 8 or 16) through the field of surface
// type S, until the source is dry; returns the field evaluations made.
template <class S>
std::uint64_t castLanes(const S& surface, int lanes, const CastJob& job, RaySource& source);

// Receives the quads of a pass in emission order.
class QuadSink {
  public:
    virtual ~QuadSink() = default;
    virtual void begin() {}
    virtual void quad(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d) = 0;
    virtual void end() {}
};

// The sample hits of a band of 64 pixel rows (33 sample rows at even coordinates), moving down
// with the tile rows; its last row is carried over as the next band's first. Columns are sized
// from the viewport of the pass.
struct SampleCache {
    static constexpr int bandRows = 33;
    static constexpr int bandHeight = 64;

    int bandTop = 10000;  // first pixel row of the band held
    int stride = 0;       // entries per cache row
    std::vector<std::uint8_t> valid;
    std::vector<RayHit> entries;

    // Empties the cache for a pass whose sample columns run from 0 to columns - 1.
    void reset(int columns);
    // Moves the band down by one step: row 32 becomes row 0, the others are emptied.
    void advance();
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>((y - bandTop) >> 1) * static_cast<std::size_t>(stride) +
               static_cast<std::size_t>(x >> 1);
    }
};

// What the passes of every surface share: the band cache, the ray pool, the quad batch and
// the passes cast ahead (kept between passes so a frame does not allocate). Memory and
// threads only.
struct SurfaceWorkspace {
    SampleCache sampleCache;
    RayPool rayPool;
    QuadBatch batch;
#if defined(__EMSCRIPTEN__)
    // The vertex of each cache entry in the batch being filled; 16-bit indices for drawing.
    std::vector<std::uint32_t> entryVertex;
    std::vector<std::uint16_t> shortIndices;
#endif
    AheadPasses ahead;
};

// A solid given by a scalar field, positive inside, confined to a bounding sphere around the
// origin, drawn by casting rays through an adaptive grid of screen tiles and joining the hits
// into lit quads for the current OpenGL camera.
class ImplicitSurface {
  public:
    // The workspace is not owned and must outlive the surface.
    ImplicitSurface(SurfaceWorkspace& workspace, const SurfaceTuning& tuning);
    ImplicitSurface(const ImplicitSurface&) = delete;
    ImplicitSurface& operator=(const ImplicitSurface&) = delete;
    virtual ~ImplicitSurface() = default;

    // Sets the animated parameters for the phase, then draws the surface as one batch of
    // quads for the current OpenGL camera: the pass cast ahead for this very phase and view
    // when there is one, else one cast now.
    void draw(float phase);
    // Starts casting the pass for the phase and view on the workspace's ahead thread; false
    // when it cannot (no such thread in this build, too many passes queued).
    bool castAhead(float phase, const SurfaceView& view);
    // The field at a point: positive inside.
    virtual float evaluate(float x, float y, float z) const = 0;
    // Sets the animated parameters for the phase.
    virtual void animate(float phase) = 0;

    // Animates for the phase and fills the batch with the quads for the view, touching no GL
    // state: any thread may run it while no other pass runs.
    void castInto(float phase, const SurfaceView& view, QuadBatch& batch);
    // Draws a filled batch with the current GL state (drawing thread).
    void drawBatch(QuadBatch& batch);
    // The same for a given view, into any sink.
    void tessellate(const SurfaceView& view, QuadSink& sink);

    void subdivide(int x, int y, int size);
    // The hit at sample position (x, y) for the camera of the last pass, cast or cached.
    RayHit sample(int x, int y);
    static bool isFlat(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d);

    enum class CastPath {
        Batched,  // each band's rays cast ahead on every thread and lane, quads in one array
        // Every ray cast on demand in tile order with the virtual field, the quads emitted
        // one GL call per normal and vertex: the plain reference the batched path must match
        // quad for quad.
        Plain,
    };
    void setCastPath(CastPath path) { castPath = path; }

    // Work of the last pass.
    struct Counters {
        std::uint64_t rays = 0;
        std::uint64_t evaluations = 0;
        std::uint64_t quads = 0;
    };
    const Counters& lastPass() const { return counters; }

    const SurfaceTuning& getTuning() const { return tuning; }
    // Its number in the catalogue, -1 outside one: what names it to the surfaces of another
    // module, which cast the same passes.
    int catalogueNumber() const { return number; }
    void setCatalogueNumber(int n) { number = n; }
    // The camera of the last pass.
    const RayCamera& getCamera() const { return camera; }

    // Bisection gives up after this many halvings even if the field never comes within the
    // tolerance (a field that jumps across zero).
    static constexpr int maxBisections = 64;

  protected:
    SurfaceWorkspace& workspace;

    // Called on the thread that runs a pass, before it casts its first ray.
    virtual void beginPass() {}
    // Casts the rays of the cache entries `slots` that the source hands out into the cache.
    // Runs on any thread: it touches only the entries it was handed. Returns the field
    // evaluations made.
    virtual std::uint64_t castSlots(const std::uint32_t* slots, RaySource& source);
    CastJob jobFor(const std::uint32_t* slots) const;

    // Lanes the current pass casts with (the pool's choice when it began).
    int passLanes = 1;

  private:
    void castBand(const std::vector<std::uint32_t>& slots);
    void subdivideCached(const SampleCache& cache, int x, int y, int size);
    void prefetchBand(int bandTop, int bandBottom);
    RayHit castRay(int x, int y);

    SurfaceTuning tuning;
    RayCamera camera;
    CastPath castPath = CastPath::Batched;
    int number = -1;
    QuadSink* sink = nullptr;
    Counters counters;
    std::vector<std::uint32_t> pending;
    std::vector<std::uint32_t> tiles;
    std::vector<std::uint32_t> nextTiles;
};

// Marches one ray with the field `f` (a callable taking x, y, z) from parameter t, up to farT.
// Shared by every path so all give bit-identical hits.
template <class Field>
inline bool marchRay(const Field& f, const Vec3& O, const Vec3& D, float farT,
                     const SurfaceTuning& k, Vec3& position, Vec3& normal, float& t,
                     std::uint64_t& evaluations) {
    const float tolerance = k.tolerance;
    Vec3 P = O + D * t;
    float v = f(P.x, P.y, P.z);
    ++evaluations;
    // Entering the sphere inside the solid counts as a miss.
    if (v > 0.0f) return false;
    Vec3 prev = P;
    while (t < farT && v < -tolerance) {
        float step = -v * k.stepScale;
        if (step > k.maxStep) step = k.maxStep;
        prev = P;
        P = P + D * step;
        t = t + step;
        if (t < farT) {
            v = f(P.x, P.y, P.z);
            ++evaluations;
        }
    }
    if (t >= farT) return false;
    Vec3 lo = prev;
    Vec3 hi = P;
    for (int i = 0; (v < -tolerance || v > tolerance) && i < ImplicitSurface::maxBisections; ++i) {
        const Vec3 mid = (lo + hi) * 0.5f;
        v = f(mid.x, mid.y, mid.z);
        ++evaluations;
        if (v < 0.0f) {
            lo = mid;
        } else {
            hi = mid;
        }
        P = mid;
    }
    // Forward differences over a thousandth: the step the normals have always been taken with.
    const float e = 0.001f;
    Vec3 n(v - f(P.x + e, P.y, P.z), v - f(P.x, P.y + e, P.z), v - f(P.x, P.y, P.z + e));
    evaluations += 3;
    const float len = n.length();
    normal = Vec3(n.x / len, n.y / len, n.z / len);
    position = P;
    return true;
}

// The ray of one cache slot of the job, marched with the field `f`, into its entry.
template <class Field>
inline void castSlot(const Field& f, const CastJob& job, std::uint32_t slot,
                     std::uint64_t& evaluations) {
    const int x = static_cast<int>(slot % job.stride) * 2;
    const int y = job.bandTop + static_cast<int>(slot / job.stride) * 2;
    RayHit& r = job.entries[slot];
    r = RayHit{};
    const auto ray = job.camera.rayFor(x, y, job.tuning.radiusSquared);
    if (!ray) return;
    r.t = ray->enter;
    r.hit = marchRay(f, job.camera.eye, ray->direction, ray->leave, job.tuning, r.position,
                     r.normal, r.t, evaluations)
                ? 1
                : 0;
}

// Casts the job's rays one at a time with the field `f` until the source is dry; returns the
// field evaluations made. The one-lane path for any field, virtual or inlined.
template <class Field>
std::uint64_t castRange(const Field& f, const CastJob& job, RaySource& source) {
    std::uint64_t evaluations = 0;
    std::size_t begin = 0, end = 0;
    while (source.take(begin, end)) {
        for (std::size_t i = begin; i < end; ++i) castSlot(f, job, job.slots[i], evaluations);
    }
    return evaluations;
}

// A surface whose field, written once for one float and for lanes of floats, is compiled into
// the ray caster for every instruction set the build dispatches to; the caster marches as many
// rays at once as the CPU has lanes. `fieldAt` (for one float) and `castLanes` are defined with
// the surfaces.
template <class Derived>
class InlineFieldSurface : public ImplicitSurface {
  public:
    using ImplicitSurface::ImplicitSurface;

    float evaluate(float x, float y, float z) const final { return fieldAt(self(), x, y, z); }

  protected:
    std::uint64_t castSlots(const std::uint32_t* slots, RaySource& source) override {
        return castLanes(self(), passLanes, jobFor(slots), source);
    }

  private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace quorvane
