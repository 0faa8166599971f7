#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effects/surfaces/GradientNoise.h"
#include "effects/surfaces/ImplicitSurface.h"
#include "effects/surfaces/RayPool.h"
#include "effects/surfaces/SurfaceCatalogue.h"
#include "effects/surfaces/SurfaceEffect.h"
#include "gl/GlApi.h"
#include "math/Mat4.h"
#include "piece/DemoScript.h"
#include "support/GlTestContext.h"
#include "timeline/Effect.h"

using namespace quorvane;

namespace {

// The surfaces as the piece draws them: one set of noise tables, one workspace.
const NoiseTables& noiseTables() {
    static const NoiseTables tables = buildNoiseTables();
    return tables;
}
SurfaceWorkspace& sharedWorkspace() {
    static SurfaceWorkspace shared;
    return shared;
}
ImplicitSurface* surfaceTable(int index) {
    static SurfaceCatalogue catalogue(noiseTables(), sharedWorkspace());
    return catalogue.surfaceTable(index);
}

// ---- noise ----

TEST(GradientNoise, PermutationStartsAsDesignedAndIsAPermutation) {
    EXPECT_EQ(noiseTables().noisePermutation[0], 237);
    EXPECT_EQ(noiseTables().noisePermutation[1], 121);
    EXPECT_EQ(noiseTables().noisePermutation[2], 196);
    EXPECT_EQ(noiseTables().noisePermutation[3], 80);
    std::set<int> seen(noiseTables().noisePermutation.begin(),
                       noiseTables().noisePermutation.end());
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 255);
}

TEST(GradientNoise, GradientsAreUnitVectorsStartingWithTheFirstDraw) {
    EXPECT_NEAR(noiseTables().noiseGradients[0][0], -0.93514f, 1e-5f);
    EXPECT_NEAR(noiseTables().noiseGradients[0][1], -0.35427f, 1e-5f);
    for (const auto& g : noiseTables().noiseGradients)
        EXPECT_NEAR(std::hypot(g[0], g[1]), 1.0f, 1e-5f);
}

TEST(GradientNoise, EveryBuildGivesTheSameTables) {
    const NoiseTables again = buildNoiseTables();
    EXPECT_EQ(again.noisePermutation, noiseTables().noisePermutation);
    EXPECT_EQ(again.noiseGradients, noiseTables().noiseGradients);
}

TEST(GradientNoise, ContinuousAcrossLatticeLinesAndZeroOnLatticePoints) {
    const float eps = 1e-4f;
    for (int k = -5; k <= 5; ++k) {
        const float line = static_cast<float>(k);
        for (float other : {-2.7f, -0.3f, 0.45f, 1.9f, 3.3f}) {
            const float at = gradientNoise(noiseTables(), line, other);
            EXPECT_NEAR(gradientNoise(noiseTables(), line - eps, other), at, 1e-3f)
                << "U line " << k;
            EXPECT_NEAR(gradientNoise(noiseTables(), line + eps, other), at, 1e-3f)
                << "U line " << k;
            const float atV = gradientNoise(noiseTables(), other, line);
            EXPECT_NEAR(gradientNoise(noiseTables(), other, line - eps), atV, 1e-3f)
                << "V line " << k;
            EXPECT_NEAR(gradientNoise(noiseTables(), other, line + eps), atV, 1e-3f)
                << "V line " << k;
        }
        EXPECT_FLOAT_EQ(gradientNoise(noiseTables(), line, 2.0f), 0.0f);
    }
    // Repeats every 4 units, and is not flat.
    EXPECT_NEAR(gradientNoise(noiseTables(), 0.3f, 0.6f), gradientNoise(noiseTables(), 4.3f, -3.4f),
                1e-5f);
    float spread = 0.0f;
    for (int i = 0; i < 50; ++i)
        spread = std::max(spread, std::fabs(gradientNoise(noiseTables(), i * 0.17f, i * 0.23f)));
    EXPECT_GT(spread, 0.1f);
    // Values no float can place inside a cell give 0 instead of an overflowing cell index.
    EXPECT_EQ(gradientNoise(noiseTables(), 3e30f, 0.5f), 0.0f);
    EXPECT_EQ(gradientNoise(noiseTables(), 0.5f, NAN), 0.0f);
}

// ---- rotationMatrix ----

TEST(RotationMatrix, EqualsGlRotateAndIdentityForZeroAxis) {
    test::GlTestContext gl(16, 16);
    ASSERT_TRUE(gl.ok()) << gl.error();
    struct Case {
        float angle;
        Vec3 axis;
    };
    const Case cases[] = {{30.0f, {1, 0, 0}},      {-75.0f, {1, -1, 0}}, {50.0f, {0, 1, 1}},
                          {123.4f, {0.3f, -2, 5}}, {720.5f, {0, 0, -1}}, {0.0f, {1, 1, 1}}};
    for (const Case& c : cases) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(c.angle, c.axis.x, c.axis.y, c.axis.z);
        float expected[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, expected);
        const Mat4 m = rotationMatrix(c.angle, c.axis);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 2e-6f) << c.angle << " @" << i;
    }
    const Mat4 id = rotationMatrix(45.0f, Vec3(0, 0, 0));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(id[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

// ---- fields by hand ----

TEST(SurfaceFields, ValuesAtPointsWorkedByHand) {
    const Vec3 far(100.0f, 100.0f, 100.0f);

    auto* power = static_cast<PowerSurface*>(surfaceTable(6));
    power->animate(1.3f);
    EXPECT_FLOAT_EQ(power->evaluate(0, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(power->evaluate(1, 1, 0), 0.0f);
    EXPECT_FLOAT_EQ(power->evaluate(0.5f, 2, 1), 256.0f);  // (1/256 + 1) * 256 - 1
    power->animate(40.0f);                                 // the phase changes nothing
    EXPECT_FLOAT_EQ(power->evaluate(0.5f, 2, 1), 256.0f);

    auto* julia = static_cast<QuaternionJulia*>(surfaceTable(2));
    julia->animate(0.0f);
    EXPECT_FLOAT_EQ(julia->juliaConstant[1], 0.5f);
    // c = (0, 0.5, -0.6, 0.1); at the origin q1 = (0, .5, -.6, .1), |q1|^2 = 0.62, and so on:
    // the set contains the origin.
    EXPECT_GT(julia->evaluate(0, 0, 0), 0.0f);
    const float farAway = julia->evaluate(1.4f, 0.5f, 0.0f);
    EXPECT_LT(farAway, -1e6f);
    EXPECT_GE(-farAway * julia->getTuning().stepScale,
              julia->getTuning().maxStep);  // the march takes maxStep there

    auto* blobs = static_cast<NoisyBlobs*>(surfaceTable(0));
    blobs->animate(0.0f);
    blobs->centres[0] = Vec3(0, 0, 0);
    blobs->centres[1] = blobs->centres[2] = blobs->centres[3] = far;
    EXPECT_FLOAT_EQ(blobs->evaluate(0, 0, 0), 0.8f);  // noise is 0 on lattice points
    EXPECT_FLOAT_EQ(blobs->evaluate(0.25f, 0.0f, -0.25f), 0.0f + (0.875f * 0.875f * 0.875f) - 0.2f);

    auto* cubes = static_cast<CubeBlobs*>(surfaceTable(3));
    cubes->animate(0.0f);
    EXPECT_FLOAT_EQ(cubes->centres[0].x, std::sin(5.0f));
    cubes->centres[0] = Vec3(0, 0, 0);
    cubes->centres[1] = cubes->centres[2] = far;
    EXPECT_FLOAT_EQ(cubes->evaluate(0, 0, 0), 0.2f);
    EXPECT_FLOAT_EQ(cubes->evaluate(1, 0, 0), -0.8f);
    const float s = 1.0f - 1.0f / 256.0f;
    EXPECT_FLOAT_EQ(cubes->evaluate(0, 0.5f, 0), s * s * s - 0.8f);

    auto* spinning = static_cast<SpinningCubeBlobs*>(surfaceTable(4));
    spinning->animate(0.0f);
    spinning->centres[0] = Vec3(1, 2, 3);
    spinning->centres[1] = spinning->centres[2] = far;
    EXPECT_FLOAT_EQ(spinning->evaluate(1.5f, 2, 3), s * s * s - 0.8f);
    spinning->orientations[0] = rotationMatrix(90.0f, Vec3(0, 0, 1));  // x turns into y
    EXPECT_NEAR(spinning->evaluate(1.5f, 2, 3), s * s * s - 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(spinning->evaluate(1, 2, 3), 0.2f);

    auto* carved = static_cast<CarvedCube*>(surfaceTable(5));
    carved->animate(0.0f);
    EXPECT_FLOAT_EQ(carved->offset, 0.0f);
    EXPECT_FLOAT_EQ(carved->evaluate(0, 0, 0), 0.6f);  // the ball in the cavity
    EXPECT_FLOAT_EQ(carved->evaluate(0.9f, 0, 0), -(1.0f - 0.9f * 0.9f));
    // Outside the cube: box = -1, s = -3, so -s * box - 0.02 is the smallest.
    EXPECT_FLOAT_EQ(carved->evaluate(2, 0, 0), -3.02f);
    // Near an edge: box = 0.05, s = -0.805, the cavity term 0.805 * 0.05 - 0.02 wins.
    EXPECT_NEAR(carved->evaluate(0.0f, 0.95f, -0.95f), 0.02025f, 1e-6f);

    auto* rings = static_cast<RingCluster*>(surfaceTable(1));
    rings->animate(0.0f);
    EXPECT_FLOAT_EQ(rings->offset, 0.175f);
    EXPECT_NEAR(rings->evaluate(0.475f, 0.475f, 0.175f), 0.01f, 1e-6f);
    EXPECT_NEAR(rings->evaluate(0, 0, 0), -(0.175f * 0.175f + 0.25f * 0.25f) + 0.01f, 1e-6f);

    auto* boxes = static_cast<BoxCluster*>(surfaceTable(7));
    boxes->animate(0.0f);
    EXPECT_NEAR(boxes->evaluate(0.175f, -0.175f, 0.175f), 0.3f - 0.28f * 0.09f, 1e-6f);
    EXPECT_NEAR(boxes->evaluate(-0.475f, 0.175f, 0.175f), 0.0f, 1e-6f);

    EXPECT_EQ(surfaceTable(8), nullptr);
    EXPECT_EQ(surfaceTable(15), nullptr);
    EXPECT_EQ(surfaceTable(-1), nullptr);
}

TEST(SurfaceFields, ConstructionValues) {
    struct Expect {
        int index;
        float stepScale, radius;
        int tile;
        float maxStep;
    };
    const Expect table[] = {{0, 4.5f, 2.0f, 32, 0.4f}, {1, 1.8f, 1.5f, 32, 0.4f},
                            {2, 0.2f, 1.5f, 16, 0.4f}, {3, 6.5f, 3.0f, 16, 0.2f},
                            {4, 4.5f, 3.0f, 16, 0.2f}, {5, 0.8f, 3.0f, 16, 0.4f},
                            {6, 0.8f, 3.0f, 16, 0.4f}, {7, 0.8f, 1.2f, 32, 0.4f}};
    for (const Expect& e : table) {
        const ImplicitSurface* s = surfaceTable(e.index);
        ASSERT_NE(s, nullptr);
        const SurfaceTuning& k = s->getTuning();
        EXPECT_FLOAT_EQ(k.stepScale, e.stepScale) << e.index;
        EXPECT_FLOAT_EQ(k.radiusSquared, e.radius * e.radius) << e.index;
        EXPECT_EQ(k.tileSize, e.tile) << e.index;
        EXPECT_FLOAT_EQ(k.maxStep, e.maxStep) << e.index;
        EXPECT_FLOAT_EQ(k.tolerance, 0.001f) << e.index;
    }
}

// ---- the caster ----

struct Quad {
    RayHit corner[4];
};

class RecordingSink final : public QuadSink {
  public:
    void begin() override { ++begins; }
    void quad(const RayHit& a, const RayHit& b, const RayHit& c, const RayHit& d) override {
        quads.push_back({{a, b, c, d}});
    }
    void end() override { ++ends; }
    std::vector<Quad> quads;
    int begins = 0, ends = 0;
};

// A ball of radius r around c, through the virtual field only.
class Ball final : public ImplicitSurface {
  public:
    Ball(Vec3 c, float r, float bound = 3.0f, int tile = 16)
        : ImplicitSurface(sharedWorkspace(), tuningOf(0.5f, bound, tile)), centre(c), r2(r * r) {}
    void animate(float) override {}
    float evaluate(float x, float y, float z) const override {
        const Vec3 d = Vec3(x, y, z) - centre;
        return r2 - d.dot(d);
    }
    Vec3 centre;
    float r2;
};

// Camera at `eye` looking at the origin along -z, symmetric perspective of 40 degrees.
SurfaceView viewFrom(int w, int h, float eyeZ, float eyeX = 0.0f) {
    SurfaceView v;
    v.viewport[2] = w;
    v.viewport[3] = h;
    const float f = 1.0f / std::tan(20.0f * 3.14159265f / 180.0f);
    v.projection[0] = f / (static_cast<float>(w) / static_cast<float>(h));
    v.projection[5] = f;
    v.projection[10] = -1.0f;
    v.projection[11] = -1.0f;
    v.projection[14] = -0.2f;
    Mat4 m;
    m.translate(-eyeX, 0.0f, -eyeZ);
    std::copy(m.m, m.m + 16, v.modelview);
    return v;
}

TEST(RayCaster, HitsLieOnTheBallWithOutwardNormals) {
    Ball ball(Vec3(0, 0, 0), 1.0f);
    RecordingSink sink;
    ball.tessellate(viewFrom(128, 96, 5.0f), sink);
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(sink.ends, 1);
    ASSERT_GT(sink.quads.size(), 20u);
    float nearestZ = 0.0f;
    for (const Quad& q : sink.quads) {
        for (const RayHit& h : q.corner) {
            EXPECT_EQ(h.hit, 1);
            EXPECT_NEAR(h.position.length(), 1.0f, 1e-3f);
            EXPECT_NEAR(h.normal.length(), 1.0f, 1e-5f);
            // Outward: the normal points along the position.
            EXPECT_GT(h.normal.dot(h.position), 0.99f);
            EXPECT_GT(h.position.z, -0.2f);  // only the side facing the camera
            nearestZ = std::max(nearestZ, h.position.z);
        }
    }
    EXPECT_GT(nearestZ, 0.99f);
    // Samples asked for out of tile order, far below the band or right of the pass, are cast
    // without touching the cache.
    EXPECT_EQ(ball.sample(64, 400).hit, 0);
    EXPECT_EQ(ball.sample(4000, 48).hit, 0);
    // The pixel straight ahead hits the front pole.
    const RayHit centre = ball.sample(64, 48);
    ASSERT_EQ(centre.hit, 1);
    EXPECT_NEAR(centre.position.z, 1.0f, 1e-3f);
    EXPECT_NEAR(centre.normal.z, 1.0f, 1e-3f);
}

TEST(RayCaster, TileWhoseCornersAllMissIsDropped) {
    // A ball of radius 0.1 seen from 5 units covers about 7 pixels at the centre of a 16-pixel
    // tile (the viewport centre is a tile corner, so shift the ball half a tile).
    const SurfaceView view = viewFrom(128, 128, 5.0f);
    const float pixel = 5.0f * 2.0f * std::tan(20.0f * 3.14159265f / 180.0f) / 128.0f;
    const Vec3 c(8.0f * pixel, -8.0f * pixel, 0.0f);
    RecordingSink coarse;
    Ball(c, 0.1f, 3.0f, 16).tessellate(view, coarse);
    EXPECT_TRUE(coarse.quads.empty());
    RecordingSink fine;
    Ball(c, 0.1f, 3.0f, 2).tessellate(view, fine);
    EXPECT_FALSE(fine.quads.empty());
}

TEST(RayCaster, CameraInsideTheBoundMarchesFromTheEye) {
    // Solid outside the unit sphere; the camera sits at the centre, inside the bound of 3.
    class Hollow final : public ImplicitSurface {
      public:
        Hollow() : ImplicitSurface(sharedWorkspace(), tuningOf(0.5f, 3.0f, 16)) {}
        void animate(float) override {}
        float evaluate(float x, float y, float z) const override {
            return x * x + y * y + z * z - 1.0f;
        }
    } hollow;
    RecordingSink sink;
    hollow.tessellate(viewFrom(64, 64, 0.0f), sink);
    ASSERT_FALSE(sink.quads.empty());
    for (const Quad& q : sink.quads) {
        for (const RayHit& h : q.corner) {
            EXPECT_NEAR(h.position.length(), 1.0f, 1e-3f);
            EXPECT_LT(h.position.z, -0.85f);              // in front of the camera
            EXPECT_LT(h.normal.dot(h.position), -0.99f);  // out of the solid: towards the eye
        }
    }
    const RayHit centre = hollow.sample(32, 32);
    ASSERT_EQ(centre.hit, 1);
    // Marching began at t = 0 (the eye), so it stopped just short of t = 1.
    EXPECT_NEAR(centre.t, 1.0f, 0.01f);
}

TEST(RayCaster, NothingHitEmitsAnEmptyBatch) {
    struct Case {
        const char* what;
        Vec3 centre;
        float bound;
        float eyeZ;
    };
    const Case cases[] = {{"bound behind the camera", Vec3(0, 0, 0), 3.0f, -5.0f},
                          {"ball off to the side", Vec3(10, 0, 0), 11.0f, 5.0f},
                          {"camera inside the solid", Vec3(0, 0, 0), 3.0f, 0.0f}};
    for (const Case& c : cases) {
        Ball ball(c.centre, 0.5f, c.bound);
        RecordingSink sink;
        ball.tessellate(viewFrom(64, 48, c.eyeZ), sink);
        EXPECT_EQ(sink.begins, 1) << c.what;
        EXPECT_EQ(sink.ends, 1) << c.what;
        EXPECT_TRUE(sink.quads.empty()) << c.what;
    }
}

TEST(RayCaster, FlatnessUsesDiagonalNormalsAndUnrefinedParameters) {
    RayHit a, b, c, d;
    for (RayHit* h : {&a, &b, &c, &d}) {
        h->hit = 1;
        h->normal = Vec3(0, 0, 1);
        h->t = 2.0f;
    }
    EXPECT_TRUE(ImplicitSurface::isFlat(a, b, c, d));
    c.t = 2.31f;  // 0.0961 < 0.1
    EXPECT_TRUE(ImplicitSurface::isFlat(a, b, c, d));
    c.t = 2.32f;
    EXPECT_FALSE(ImplicitSurface::isFlat(a, b, c, d));
    c.t = 2.0f;
    c.normal = Vec3(0.0f, std::sin(0.5f), std::cos(0.5f));  // a.c = 0.8776: sum 1.8776
    EXPECT_FALSE(ImplicitSurface::isFlat(a, b, c, d));
}

// A field that jumps across zero never comes within the tolerance: bisection must still end.
TEST(RayCaster, BisectionEndsOnAFieldThatJumps) {
    class Step final : public ImplicitSurface {
      public:
        Step() : ImplicitSurface(sharedWorkspace(), tuningOf(0.5f, 2.0f, 16)) {}
        void animate(float) override {}
        float evaluate(float, float, float z) const override { return z < 0.3f ? 1.0f : -1.0f; }
    } step;
    RecordingSink sink;
    step.tessellate(viewFrom(64, 64, 5.0f), sink);
    ASSERT_FALSE(sink.quads.empty());
    for (const Quad& q : sink.quads) {
        for (const RayHit& h : q.corner) EXPECT_NEAR(h.position.z, 0.3f, 1e-4f);
    }
    EXPECT_LE(step.lastPass().evaluations,
              step.lastPass().rays * (10 + ImplicitSurface::maxBisections + 3));
}

// Widths past 1280 and heights that are not a multiple of the tile: every hit is on the ball.
TEST(RayCaster, AnyViewportSizeWorks) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{
             {2560, 96}, {8192, 40}, {1000, 333}, {97, 50}, {64, 10}, {3, 3}}) {
        // The ball sits near the right edge, where a narrow cache would alias columns.
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        const float halfWidthAt5 = 5.0f * std::tan(20.0f * 3.14159265f / 180.0f) * aspect;
        Ball ball(Vec3(halfWidthAt5 * 0.8f, 0, 0), 1.5f, halfWidthAt5 + 2.0f, 16);
        RecordingSink sink;
        ball.tessellate(viewFrom(w, h, 5.0f), sink);
        if (h >= 16) {
            EXPECT_FALSE(sink.quads.empty()) << w << "x" << h;
        }
        for (const Quad& q : sink.quads) {
            for (const RayHit& c : q.corner) {
                ASSERT_NEAR((c.position - ball.centre).length(), 1.5f, 1e-3f) << w << "x" << h;
            }
        }
    }
}

// ---- every way of casting against the plain one ----

// A caster written from the description of the algorithm alone. It shares nothing with the
// library's caster but the field and the camera's rays (RayCamera): its own sample band of
// 33 x 641 records, addressed with a row stride of halfWidth + 1 and moved down 64 rows at a
// time, rays cast on demand in tile order and marched here, the bisection bounded at 64
// halvings. Valid for viewports up to 1280 pixels wide
// whose width is a multiple of the tile size and whose height exceeds 64.
class DescribedCaster {
  public:
    explicit DescribedCaster(const ImplicitSurface& s) : surface(s) {}

    std::vector<Quad> run(const SurfaceView& view) {
        quads.clear();
        camera = RayCamera(view);
        const int tile = surface.getTuning().tileSize;
        for (int y0 = 0; y0 < camera.height; y0 += tile) {
            for (int x0 = 0; x0 < camera.width; x0 += tile) subdivide(x0, y0, tile);
        }
        return quads;
    }

  private:
    struct Record {
        float t = 0.0f;
        Vec3 position, normal;
        int hit = 0;
    };

    void subdivide(int x, int y, int s) {
        const Record a = sample(x, y);
        const Record b = sample(x, y + s);
        const Record c = sample(x + s, y + s);
        const Record d = sample(x + s, y);
        if (!a.hit && !b.hit && !c.hit && !d.hit) return;
        if (a.hit && b.hit && c.hit && d.hit && (s <= 2 || flat(a, b, c, d))) {
            Quad q;
            const Record* corners[4] = {&a, &b, &c, &d};
            for (int k = 0; k < 4; ++k) {
                q.corner[k].t = corners[k]->t;
                q.corner[k].position = corners[k]->position;
                q.corner[k].normal = corners[k]->normal;
                q.corner[k].hit = corners[k]->hit;
            }
            quads.push_back(q);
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

    static bool flat(const Record& a, const Record& b, const Record& c, const Record& d) {
        const float ac = a.t - c.t;
        const float bd = b.t - d.t;
        return b.normal.dot(d.normal) + a.normal.dot(c.normal) > 1.9f && ac * ac + bd * bd < 0.1f;
    }

    Record sample(int x, int y) {
        if (y < bandTop) {
            std::fill(validFlags.begin(), validFlags.end(), 0);
            bandTop = 0;
        }
        const int stride = camera.halfWidth + 1;
        if (y > bandTop + 64) {
            std::copy_n(entries + 32 * stride, stride, entries);
            std::copy_n(valid + 32 * stride, stride, valid);
            std::fill(valid + stride, valid + 33 * stride, 0);
            bandTop += 64;
        }
        const int i = ((y - bandTop) >> 1) * stride + (x >> 1);
        if (valid[i]) return entries[i];
        entries[i] = cast(x, y);
        valid[i] = 1;
        return entries[i];
    }

    Record cast(int x, int y) {
        Record r;
        const auto ray = camera.rayFor(x, y, surface.getTuning().radiusSquared);
        if (!ray) return r;
        farT = ray->leave;
        r.t = ray->enter;
        r.hit = march(camera.eye, ray->direction, r.position, r.normal, r.t) ? 1 : 0;
        return r;
    }

    float f(const Vec3& p) const { return surface.evaluate(p.x, p.y, p.z); }

    bool march(const Vec3& O, const Vec3& D, Vec3& position, Vec3& normal, float& t) const {
        const SurfaceTuning& k = surface.getTuning();
        const float tolerance = k.tolerance;
        Vec3 P = O + D * t;
        float v = f(P);
        if (v > 0.0f) return false;
        Vec3 previous = P;
        while (t < farT && v < -tolerance) {
            const float step = std::min(-v * k.stepScale, k.maxStep);
            previous = P;
            P = P + D * step;
            t = t + step;
            if (t < farT) v = f(P);
        }
        if (t >= farT) return false;
        Vec3 lo = previous, hi = P;
        for (int halvings = 0; (v < -tolerance || v > tolerance) && halvings < 64; ++halvings) {
            const Vec3 mid((lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f, (lo.z + hi.z) / 2.0f);
            v = f(mid);
            if (v < 0.0f) {
                lo = mid;
            } else {
                hi = mid;
            }
            P = mid;
        }
        const Vec3 n(v - f(Vec3(P.x + 0.001f, P.y, P.z)), v - f(Vec3(P.x, P.y + 0.001f, P.z)),
                     v - f(Vec3(P.x, P.y, P.z + 0.001f)));
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        normal = Vec3(n.x / length, n.y / length, n.z / length);
        position = P;
        return true;
    }

    const ImplicitSurface& surface;
    std::vector<Quad> quads;
    int bandTop = 10000;
    std::vector<std::uint8_t> validFlags = std::vector<std::uint8_t>(33 * 641, 0);
    std::vector<Record> records = std::vector<Record>(33 * 641);
    std::uint8_t* valid = validFlags.data();
    Record* entries = records.data();
    RayCamera camera;
    float farT = 0.0f;
};

bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool sameHit(const RayHit& a, const RayHit& b) {
    return sameBits(a.t, b.t) && a.hit == b.hit && sameBits(a.position.x, b.position.x) &&
           sameBits(a.position.y, b.position.y) && sameBits(a.position.z, b.position.z) &&
           sameBits(a.normal.x, b.normal.x) && sameBits(a.normal.y, b.normal.y) &&
           sameBits(a.normal.z, b.normal.z);
}

// First difference between two quad lists, or "" when they are the same.
std::string firstDifference(const std::vector<Quad>& expected, const std::vector<Quad>& got) {
    if (expected.size() != got.size()) {
        return std::to_string(got.size()) + " quads instead of " + std::to_string(expected.size());
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            if (!sameHit(expected[i].corner[k], got[i].corner[k])) {
                return "quad " + std::to_string(i) + " corner " + std::to_string(k) + " differs";
            }
        }
    }
    return "";
}

// The lane widths this CPU runs, narrowest first; narrower ones are forced through the pool.
std::vector<int> runnableLaneWidths() {
    std::vector<int> widths;
    for (const int w : {1, 4, 8, 16}) {
        if (w <= widestLanes()) widths.push_back(w);
    }
    return widths;
}

// Casts the surface at the view with the plain on-demand caster, with the caster written from
// the description (where its fixed band holds the viewport), and with every lane width and
// several thread counts; all must emit the same quads in the same order. Returns how many
// band levels were shared with helper threads.
std::uint64_t expectEveryWayAgrees(ImplicitSurface& s, const SurfaceView& view,
                                   const std::string& what, bool expectQuads = true) {
    RayPool& pool = sharedWorkspace().rayPool;
    const int lanesBefore = pool.lanes(), threadsBefore = pool.threads();
    const std::uint64_t sharedBefore = pool.sharedRuns();
    RecordingSink plain;
    s.setCastPath(ImplicitSurface::CastPath::Plain);
    s.tessellate(view, plain);
    s.setCastPath(ImplicitSurface::CastPath::Batched);
    const auto plainPass = s.lastPass();
    if (expectQuads) {
        EXPECT_FALSE(plain.quads.empty()) << what;
    }
    const int w = view.viewport[2], h = view.viewport[3];
    if (w <= 1280 && w % s.getTuning().tileSize == 0 && h > 64) {
        EXPECT_EQ(firstDifference(DescribedCaster(s).run(view), plain.quads), "")
            << what << ": described caster";
    }
    for (const int lanes : runnableLaneWidths()) {
        for (const int threads : {1, 3}) {
            pool.setLanes(lanes);
            pool.setThreads(threads);
            EXPECT_EQ(pool.lanes(), lanes);
            RecordingSink batched;
            s.tessellate(view, batched);
            const std::string way = what + ", " + std::to_string(lanes) + " lanes, " +
                                    std::to_string(threads) + " threads";
            EXPECT_EQ(firstDifference(plain.quads, batched.quads), "") << way;
            EXPECT_EQ(s.lastPass().rays, plainPass.rays) << way;
            EXPECT_EQ(s.lastPass().evaluations, plainPass.evaluations) << way;
        }
    }
    pool.setLanes(lanesBefore);
    pool.setThreads(threadsBefore);
    return pool.sharedRuns() - sharedBefore;
}

TEST(RayCaster, EveryWayOfCastingEmitsTheSameQuadsForHandPlacedCameras) {
    test::GlTestContext gl(32, 32);
    ASSERT_TRUE(gl.ok()) << gl.error();
    struct Case {
        int surface;
        float phase;
        int w, h;
        float eyeDistance;
    };
    // Odd sizes, a camera inside the bound, a viewport wider than 1280.
    const Case cases[] = {
        {0, 1.0f, 320, 213, 3.0f},  {1, 13.0f, 256, 160, 2.6f}, {2, 0.5f, 200, 150, 2.5f},
        {3, 29.2f, 160, 100, 5.0f}, {4, 3.8f, 330, 97, 5.0f},   {5, 28.0f, 256, 128, 3.0f},
        {6, 0.4f, 240, 160, 0.0f},  {7, 2.0f, 300, 170, 2.5f},  {2, -0.7f, 1400, 120, 2.5f}};
    for (const Case& c : cases) {
        ImplicitSurface* s = surfaceTable(c.surface);
        glViewport(0, 0, c.w, c.h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(40.0, static_cast<double>(c.w) / c.h, 0.1, 16.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (c.eyeDistance > 0.0f) {
            gluLookAt(c.eyeDistance * std::cos(c.phase), 0.7, c.eyeDistance * std::sin(c.phase), 0,
                      0, 0, 0, 1, 0);
        } else {
            gluLookAt(0, 0, 0, 0.3, 1, 0.2, 0.4, 0, 1);
        }
        s->animate(c.phase);
        expectEveryWayAgrees(*s, SurfaceView::fromGl(), "surface " + std::to_string(c.surface));
    }
    glViewport(0, 0, 32, 32);
}

struct Size {
    int width, height;
};

// Each surface row of the script through its own camera and phase, at the band sizes of
// 320 x 240, 640 x 480, 1024 x 768 and 1280 x 960 windows, early and late in its span.
TEST(RayCaster, EveryWayOfCastingEmitsTheSameQuadsOnEveryScriptRow) {
    test::GlTestContext gl(64, 64);
    ASSERT_TRUE(gl.ok()) << gl.error();
    SurfaceEffect effect(0, noiseTables(), sharedWorkspace());
    const Size sizes[] = {{320, 160}, {640, 320}, {1024, 512}, {1280, 640}};
    int rows = 0;
    std::uint64_t shared = 0;
    for (int row = 0; row < demoScriptRowCount; ++row) {
        const TimelineEntry& r = demoScript[row];
        if (r.type != EffectType::ImplicitSurfaces) continue;
        ++rows;
        ImplicitSurface* s = effect.surfaces.surfaceTable(
            static_cast<int>(SurfaceSettings::unpack(r.settings).surfaceIndex));
        ASSERT_NE(s, nullptr) << row;
        for (const Size& size : sizes) {
            for (const double along : {0.25, 0.75}) {
                if (size.width > 640 && along > 0.5) continue;  // the large sizes once per row
                const double t = r.start + (r.end - r.start) * along;
                EffectState state;
                state.value = ((r.to - r.from) * (t - r.start)) / (r.end - r.start) + r.from;
                state.time = t;
                state.settings = r.settings;
                state.entry = &r;
                glViewport(0, 0, size.width, size.height);
                effect.render(state);  // sets the row's projection, camera and phase
                char what[96];
                std::snprintf(what, sizeof what, "row %d at %.2f s, %dx%d", row, t, size.width,
                              size.height);
                shared += expectEveryWayAgrees(*s, SurfaceView::fromGl(), what, false);
            }
        }
    }
    EXPECT_EQ(rows, 13);
    // The helper threads really took part in the multi-threaded passes.
    EXPECT_GT(shared, 0u);
    glViewport(0, 0, 64, 64);
}

}  // namespace
