#pragma once

#include <cmath>

#include "effects/surfaces/FieldMath.h"
#include "effects/surfaces/GradientNoise.h"
#include "effects/surfaces/ImplicitSurface.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

namespace quorvane {

// Four spherical blobs of radius 1 under a layer of noise.
class NoisyBlobs final : public InlineFieldSurface<NoisyBlobs> {
  public:
    NoisyBlobs(const NoiseTables& noise_, SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, 4.5f, 2.0f, 32), noise(noise_) {}
    void animate(float phase) override;
    template <class T>
    T at(T x, T y, T z) const;

    const NoiseTables& noise;
    Vec3 centres[4];
};

// In each octant a pair of square rings of round tubes, mirrored and spinning.
class RingCluster final : public InlineFieldSurface<RingCluster> {
  public:
    explicit RingCluster(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, 1.8f, 1.5f, 32) {}
    void animate(float phase) override;
    template <class T>
    T at(T x, T y, T z) const;

    Mat4 orientation;
    float offset = 0.0f;
};

// A slice of a quaternion Julia set.
class QuaternionJulia final : public InlineFieldSurface<QuaternionJulia> {
  public:
    explicit QuaternionJulia(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, 0.2f, 1.5f, 16) {}
    void animate(float phase) override;
    template <class T>
    T at(T x, T y, T z) const;

    float juliaConstant[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Three rounded-cube blobs (eighth-power distance) that merge.
class CubeBlobs final : public InlineFieldSurface<CubeBlobs> {
  public:
    explicit CubeBlobs(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, 6.5f, 3.0f, 16) {
        maxStep = 0.2f;
    }
    void animate(float phase) override;
    template <class T>
    T at(T x, T y, T z) const;

    Vec3 centres[3];
};

// Like CubeBlobs, each blob tumbling.
class SpinningCubeBlobs final : public InlineFieldSurface<SpinningCubeBlobs> {
  public:
    explicit SpinningCubeBlobs(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, 4.5f, 3.0f, 16) {
        maxStep = 0.2f;
    }
    void animate(float phase) override;
    template <class T>
    T at(T x, T y, T z) const;

    Vec3 centres[3];
    Mat4 orientations[3];
};

// CarvedCube and PowerSurface share their animation: offset = sin(phase).
template <class Derived>
class SineOffsetSurface : public InlineFieldSurface<Derived> {
  public:
    explicit SineOffsetSurface(SurfaceWorkspace& workspace_)
        : InlineFieldSurface<Derived>(workspace_, 0.8f, 3.0f, 16) {}
    void animate(float phase) override { offset = std::sin(phase); }

    float offset = 0.0f;
};

// A cube of half-size 1 with a moving spherical cavity holding a smaller ball.
class CarvedCube final : public SineOffsetSurface<CarvedCube> {
  public:
    using SineOffsetSurface::SineOffsetSurface;
    template <class T>
    T at(T x, T y, T z) const;
};

// (x^8 + z^2) y^8 = 1; the field ignores the phase, only the camera moves.
class PowerSurface final : public SineOffsetSurface<PowerSurface> {
  public:
    using SineOffsetSurface::SineOffsetSurface;
    template <class T>
    T at(T x, T y, T z) const;
};

// Eight mirrored boxes of half-size 0.3 with bulging corners and edges, spinning.
class BoxCluster final : public InlineFieldSurface<BoxCluster> {
  public:
    explicit BoxCluster(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, 0.8f, 1.2f, 32) {}
    void animate(float phase) override;
    template <class T>
    T at(T x, T y, T z) const;

    Mat4 orientation;
    float offset = 0.0f;
};

inline constexpr int surfaceCount = 8;

// The eight surfaces, drawn with one set of noise tables and one workspace (neither owned).
class SurfaceCatalogue {
  public:
    SurfaceCatalogue(const NoiseTables& noise, SurfaceWorkspace& workspace_);
    SurfaceCatalogue(const SurfaceCatalogue&) = delete;
    SurfaceCatalogue& operator=(const SurfaceCatalogue&) = delete;

    // Surface `index` (0..7); null for any other index.
    ImplicitSurface* surfaceTable(int index);

  private:
    NoisyBlobs noisyBlobs;
    RingCluster ringCluster;
    QuaternionJulia quaternionJulia;
    CubeBlobs cubeBlobs;
    SpinningCubeBlobs spinningCubeBlobs;
    CarvedCube carvedCube;
    PowerSurface powerSurface;
    BoxCluster boxCluster;
    ImplicitSurface* const table[surfaceCount];
};

// ---- fields: straight-line float arithmetic, inlined into the ray caster, written once for
// one value and for four lanes ----

template <class T>
inline T NoisyBlobs::at(T x, T y, T z) const {
    T sum = T{} + 0.0f;
    for (const Vec3& c : centres) {
        const T dx = x - c.x;
        const T dy = y - c.y;
        const T dz = z - c.z;
        sum += fieldmath::blob(1.0f - (dx * dx + dy * dy + dz * dz));
    }
    return sum - 0.2f + 0.2f * fieldmath::noise(noise, 4.0f * (x + y), 4.0f * (y + z));
}

template <class T>
inline T RingCluster::at(T x, T y, T z) const {
    using fieldmath::absOf;
    const T dx = absOf(x) - offset;
    const T dy = absOf(y) - offset;
    const T dz = absOf(z) - offset;
    const float* m = orientation.m;
    const T u = absOf(m[0] * dx + m[4] * dy + m[8] * dz);
    const T v = absOf(m[1] * dx + m[5] * dy + m[9] * dz);
    const T w = absOf(m[2] * dx + m[6] * dy + m[10] * dz);
    const T uv = u + v - 0.6f;
    const T vw = v + w - 0.6f;
    const T a = -(w * w + uv * uv);
    const T b = -(u * u + vw * vw);
    return fieldmath::maxOf(a, b) + 0.01f;
}

template <class T>
inline T QuaternionJulia::at(T x, T y, T z) const {
    T q0 = x, q1 = y, q2 = z, q3 = T{} + 0.0f;
    const float* c = juliaConstant;
    for (int i = 0; i < 6; ++i) {
        const T n0 = q0 * q0 - q1 * q1 - q2 * q2 - q3 * q3 + c[0];
        const T n1 = 2.0f * q0 * q1 + c[1];
        const T n2 = 2.0f * q0 * q2 + c[2];
        const T n3 = 2.0f * q0 * q3 + c[3];
        q0 = n0;
        q1 = n1;
        q2 = n2;
        q3 = n3;
    }
    return 16.0f - (q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3);
}

template <class T>
inline T CubeBlobs::at(T x, T y, T z) const {
    using fieldmath::pow8;
    T sum = T{} + 0.0f;
    for (const Vec3& c : centres) {
        const T dx = x - c.x;
        const T dy = y - c.y;
        const T dz = z - c.z;
        sum += fieldmath::blob(1.0f - (pow8(dx) + pow8(dy) + pow8(dz)));
    }
    return sum - 0.8f;
}

template <class T>
inline T SpinningCubeBlobs::at(T x, T y, T z) const {
    using fieldmath::pow8;
    T sum = T{} + 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float* m = orientations[k].m;
        const T dx = x - centres[k].x;
        const T dy = y - centres[k].y;
        const T dz = z - centres[k].z;
        const T qx = m[0] * dx + m[4] * dy + m[8] * dz;
        const T qy = m[1] * dx + m[5] * dy + m[9] * dz;
        const T qz = m[2] * dx + m[6] * dy + m[10] * dz;
        sum += fieldmath::blob(1.0f - (pow8(qx) + pow8(qy) + pow8(qz)));
    }
    return sum - 0.8f;
}

template <class T>
inline T CarvedCube::at(T x, T y, T z) const {
    using fieldmath::maxOf;
    using fieldmath::minOf;
    const T box = minOf(minOf(minOf(1.0f + x, 1.0f - x), minOf(1.0f + y, 1.0f - y)),
                        minOf(1.0f + z, 1.0f - z));
    const T dx = x - offset;
    const T dy = y - offset;
    const T dz = z - offset;
    const T s = 1.0f - (dx * dx + dy * dy + dz * dz);
    return maxOf(minOf(minOf(box, -s), -s * box - 0.02f), s - 0.4f);
}

template <class T>
inline T PowerSurface::at(T x, T y, T z) const {
    return (fieldmath::pow8(x) + z * z) * fieldmath::pow8(y) - 1.0f;
}

template <class T>
inline T BoxCluster::at(T x, T y, T z) const {
    using fieldmath::absOf;
    using fieldmath::minOf;
    const T dx = absOf(x) - offset;
    const T dy = absOf(y) - offset;
    const T dz = absOf(z) - offset;
    const float* m = orientation.m;
    const T u = m[0] * dx + m[4] * dy + m[8] * dz;
    const T v = m[1] * dx + m[5] * dy + m[9] * dz;
    const T w = m[2] * dx + m[6] * dy + m[10] * dz;
    const T b = minOf(minOf(minOf(u + 0.3f, 0.3f - u), minOf(v + 0.3f, 0.3f - v)),
                      minOf(w + 0.3f, 0.3f - w));
    return b - 0.28f * (0.09f - u * u - v * v - w * w);
}

}  // namespace quorvane
