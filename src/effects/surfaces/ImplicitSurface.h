#pragma once

#include <cstdint>
#include <vector>

#include "effects/surfaces/FieldMath.h"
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

// What a pass reads from OpenGL: viewport, projection and modelview (column-major).
struct SurfaceView {
    int viewport[4] = {0, 0, 0, 0};
    float projection[16] = {};
    float modelview[16] = {};

    static SurfaceView fromGl();
};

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

// What the passes of every surface share: the band cache, the helper thread and the quad
// array (kept between passes so a frame does not allocate). Memory and a thread only.
struct SurfaceWorkspace {
    SampleCache sampleCache;
    RayPool rayPool;
    std::vector<float> quadVertices;
};

// A solid given by a scalar field, positive inside, confined to a bounding sphere around the
// origin, drawn by casting rays through an adaptive grid of screen tiles and joining the hits
// into lit quads for the current OpenGL camera.
class ImplicitSurface {
  public:
    // The workspace is not owned and must outlive the surface.
    ImplicitSurface(SurfaceWorkspace& workspace, float stepScale, float radius, int tileSize);
    ImplicitSurface(const ImplicitSurface&) = delete;
    ImplicitSurface& operator=(const ImplicitSurface&) = delete;
    virtual ~ImplicitSurface() = default;

    // Sets the animated parameters for the phase, then tessellates for the current camera.
    virtual void draw(float phase);
    // The field at a point: positive inside.
    virtual float evaluate(float x, float y, float z) const = 0;
    // Sets the animated parameters for the phase.
    virtual void animate(float phase) = 0;

    // Reads viewport and matrices from OpenGL and emits the surface as one GL_QUADS batch.
    void tessellate();
    // The same for a given view, into any sink.
    void tessellate(const SurfaceView& view, QuadSink& sink);

    void subdivide(int x, int y, int size);
    RayHit sample(int x, int y);
    bool march(const Vec3& origin, const Vec3& direction, Vec3& position, Vec3& normal, float& t);
    static bool isFlat(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d);

    // Casts every ray on demand in tile order with the virtual field and emits the quads one
    // GL call per normal and vertex: the plain reference the batched path must match quad for
    // quad.
    bool straightforward = false;

    // Work of the last pass.
    struct Counters {
        std::uint64_t rays = 0;
        std::uint64_t evaluations = 0;
        std::uint64_t quads = 0;
    };
    const Counters& lastPass() const { return counters; }

    float maxStep = 0.4f;
    float stepScale;
    float radiusSquared;
    float tolerance = 0.001f;
    float farT = 0.0f;
    int tileSize;
    int halfWidth = 0;
    int halfHeight = 0;
    int width = 0;
    int height = 0;
    Vec3 eye;
    Vec3 right;
    Vec3 up;
    Vec3 back;
    float invProjX = 0.0f;
    float invProjY = 0.0f;

    // Bisection gives up after this many halvings even if the field never comes within the
    // tolerance (a field that jumps across zero).
    static constexpr int maxBisections = 64;

  protected:
    SurfaceWorkspace& workspace;

    // A ray's direction for sample position (x, y), and its span through the bounding sphere.
    // False when the ray misses the sphere or the sphere lies behind the camera.
    bool rayFor(int x, int y, Vec3& direction, float& t1, float& t2) const;
    // Casts the rays of cache entries `slots` of the current band into the cache. Runs on any
    // thread: it touches only the listed entries. Returns the field evaluations made.
    virtual std::uint64_t castSlots(const std::uint32_t* slots, std::size_t count);

  private:
    void castBand(const std::vector<std::uint32_t>& slots);
    void prefetchBand(int bandTop, int bandBottom);
    RayHit castRay(int x, int y);

    QuadSink* sink = nullptr;
    Counters counters;
    std::vector<std::uint32_t> pending;
    std::vector<std::uint32_t> tiles;
    std::vector<std::uint32_t> nextTiles;
};

// Marches one ray with the field `f` (a callable taking x, y, z). Shared by the reference
// and the batched path so both give bit-identical hits.
template <class Field>
inline bool marchRay(const Field& f, const Vec3& O, const Vec3& D, float farT, float stepScale,
                     float maxStep, float tolerance, Vec3& position, Vec3& normal, float& t,
                     std::uint64_t& evaluations) {
    Vec3 P = O + D * t;
    float v = f(P.x, P.y, P.z);
    ++evaluations;
    // Entering the sphere inside the solid counts as a miss.
    if (v > 0.0f) return false;
    Vec3 prev = P;
    while (t < farT && v < -tolerance) {
        float step = -v * stepScale;
        if (step > maxStep) step = maxStep;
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
    const float e = 0.001f;
    Vec3 n(v - f(P.x + e, P.y, P.z), v - f(P.x, P.y + e, P.z), v - f(P.x, P.y, P.z + e));
    evaluations += 3;
    const float len = n.length();
    normal = Vec3(n.x / len, n.y / len, n.z / len);
    position = P;
    return true;
}

// One ray of the lane marcher: the steps of marchRay, resumable after every field value, so
// that four rays can share one four-lane evaluation.
struct LaneRay {
    enum Stage { Entry, March, Bisect, NormalX, NormalY, NormalZ };

    Vec3 D;
    float farT = 0.0f;
    float t = 0.0f;
    Vec3 P, prev, lo, hi, mid;
    float v = 0.0f;
    float nx = 0.0f, ny = 0.0f;
    int halvings = 0;
    Stage stage = Entry;
    RayHit* out = nullptr;

    // Takes the field value at the point last asked for. Returns true with the next point to
    // evaluate in `next`, or false when the ray is finished and `out` written. Mirrors
    // marchRay operation for operation.
    bool step(float value, float stepScale, float maxStep, float tolerance, Vec3& next) {
        switch (stage) {
            case Entry:
                v = value;
                if (v > 0.0f) return finish(false);
                prev = P;
                break;
            case March:
                v = value;
                break;
            case Bisect:
                v = value;
                ++halvings;
                if (v < 0.0f) {
                    lo = mid;
                } else {
                    hi = mid;
                }
                P = mid;
                return bisectOrNormal(tolerance, next);
            case NormalX:
                nx = v - value;
                stage = NormalY;
                next = Vec3(P.x, P.y + 0.001f, P.z);
                return true;
            case NormalY:
                ny = v - value;
                stage = NormalZ;
                next = Vec3(P.x, P.y, P.z + 0.001f);
                return true;
            case NormalZ: {
                const Vec3 n(nx, ny, v - value);
                const float len = n.length();
                out->normal = Vec3(n.x / len, n.y / len, n.z / len);
                out->position = P;
                return finish(true);
            }
        }
        while (t < farT && v < -tolerance) {
            float s = -v * stepScale;
            if (s > maxStep) s = maxStep;
            prev = P;
            P = P + D * s;
            t = t + s;
            if (t < farT) {
                stage = March;
                next = P;
                return true;
            }
        }
        if (t >= farT) return finish(false);
        lo = prev;
        hi = P;
        halvings = 0;
        return bisectOrNormal(tolerance, next);
    }

  private:
    bool bisectOrNormal(float tolerance, Vec3& next) {
        if ((v < -tolerance || v > tolerance) && halvings < ImplicitSurface::maxBisections) {
            mid = (lo + hi) * 0.5f;
            stage = Bisect;
            next = mid;
            return true;
        }
        stage = NormalX;
        next = Vec3(P.x + 0.001f, P.y, P.z);
        return true;
    }
    bool finish(bool hit) {
        out->t = t;
        out->hit = hit ? 1 : 0;
        return false;
    }
};

// A surface whose field `Derived::at` (for one float and for four lanes) is inlined into the
// batched ray caster, which marches four rays in lock-step.
template <class Derived>
class InlineFieldSurface : public ImplicitSurface {
  public:
    using ImplicitSurface::ImplicitSurface;

    float evaluate(float x, float y, float z) const final {
        return static_cast<const Derived*>(this)->at(x, y, z);
    }

  protected:
    std::uint64_t castSlots(const std::uint32_t* slots, std::size_t count) override {
        const Derived& self = *static_cast<const Derived*>(this);
        SampleCache& cache = workspace.sampleCache;
        const auto stride = static_cast<std::uint32_t>(cache.stride);
        constexpr int lanes = 4;
        LaneRay ray[lanes];
        Vec3 next[lanes];
        bool busy[lanes];
        std::size_t cursor = 0;
        // Starts the next ray that enters the bounding sphere in lane i; misses are written
        // straight away.
        const auto start = [&](int i) {
            while (cursor < count) {
                const std::uint32_t slot = slots[cursor++];
                RayHit& out = cache.entries[slot];
                out = RayHit{};
                const int x = static_cast<int>(slot % stride) * 2;
                const int y = cache.bandTop + static_cast<int>(slot / stride) * 2;
                LaneRay& r = ray[i];
                float t1 = 0.0f;
                if (!rayFor(x, y, r.D, t1, r.farT)) continue;
                out.t = t1;
                r.t = t1;
                r.P = eye + r.D * t1;
                r.stage = LaneRay::Entry;
                r.out = &out;
                next[i] = r.P;
                return true;
            }
            return false;
        };
        int running = 0;
        for (int i = 0; i < lanes; ++i) {
            busy[i] = start(i);
            running += busy[i] ? 1 : 0;
        }
        std::uint64_t evaluations = 0;
        while (running > 0) {
            Lanes4 X = {}, Y = {}, Z = {};
            for (int i = 0; i < lanes; ++i) {
                X[i] = next[i].x;
                Y[i] = next[i].y;
                Z[i] = next[i].z;
            }
            const Lanes4 V = self.at(X, Y, Z);
            for (int i = 0; i < lanes; ++i) {
                if (!busy[i]) continue;
                ++evaluations;
                if (ray[i].step(V[i], stepScale, maxStep, tolerance, next[i])) continue;
                busy[i] = start(i);
                if (!busy[i]) {
                    --running;
                    next[i] = Vec3();
                }
            }
        }
        return evaluations;
    }
};

}  // namespace quorvane
