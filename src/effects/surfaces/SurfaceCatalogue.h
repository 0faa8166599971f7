#pragma once

#include <cmath>

#include "effects/surfaces/GradientNoise.h"
#include "effects/surfaces/ImplicitSurface.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

namespace quorvane {

namespace field {

// Blob falloff: s cubed inside, zero outside.
inline float blob(float s) { return s > 0.0f ? s * s * s : 0.0f; }
inline float pow8(float s) {
    const float s2 = s * s;
    const float s4 = s2 * s2;
    return s4 * s4;
}
inline float minOf(float a, float b) { return b < a ? b : a; }
inline float maxOf(float a, float b) { return a < b ? b : a; }

}  // namespace field

// Four spherical blobs of radius 1 under a layer of noise.
class NoisyBlobs final : public InlineFieldSurface<NoisyBlobs> {
  public:
    NoisyBlobs() : InlineFieldSurface(4.5f, 2.0f, 32) {}
    void animate(float phase) override;
    float field(float x, float y, float z) const;

    Vec3 centres[4];
};

// In each octant a pair of square rings of round tubes, mirrored and spinning.
class RingCluster final : public InlineFieldSurface<RingCluster> {
  public:
    RingCluster() : InlineFieldSurface(1.8f, 1.5f, 32) {}
    void animate(float phase) override;
    float field(float x, float y, float z) const;

    Mat4 orientation;
    float offset = 0.0f;
};

// A slice of a quaternion Julia set.
class QuaternionJulia final : public InlineFieldSurface<QuaternionJulia> {
  public:
    QuaternionJulia() : InlineFieldSurface(0.2f, 1.5f, 16) {}
    void animate(float phase) override;
    float field(float x, float y, float z) const;

    float juliaConstant[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Three rounded-cube blobs (eighth-power distance) that merge.
class CubeBlobs final : public InlineFieldSurface<CubeBlobs> {
  public:
    CubeBlobs() : InlineFieldSurface(6.5f, 3.0f, 16) { maxStep = 0.2f; }
    void animate(float phase) override;
    float field(float x, float y, float z) const;

    Vec3 centres[3];
};

// Like CubeBlobs, each blob tumbling.
class SpinningCubeBlobs final : public InlineFieldSurface<SpinningCubeBlobs> {
  public:
    SpinningCubeBlobs() : InlineFieldSurface(4.5f, 3.0f, 16) { maxStep = 0.2f; }
    void animate(float phase) override;
    float field(float x, float y, float z) const;

    Vec3 centres[3];
    Mat4 orientations[3];
};

// CarvedCube and PowerSurface share their animation: offset = sin(phase).
template <class Derived>
class SineOffsetSurface : public InlineFieldSurface<Derived> {
  public:
    SineOffsetSurface() : InlineFieldSurface<Derived>(0.8f, 3.0f, 16) {}
    void animate(float phase) override { offset = std::sin(phase); }

    float offset = 0.0f;
};

// A cube of half-size 1 with a moving spherical cavity holding a smaller ball.
class CarvedCube final : public SineOffsetSurface<CarvedCube> {
  public:
    float field(float x, float y, float z) const;
};

// (x^8 + z^2) y^8 = 1; the field ignores the phase, only the camera moves.
class PowerSurface final : public SineOffsetSurface<PowerSurface> {
  public:
    float field(float x, float y, float z) const;
};

// Eight mirrored boxes of half-size 0.3 with bulging corners and edges, spinning.
class BoxCluster final : public InlineFieldSurface<BoxCluster> {
  public:
    BoxCluster() : InlineFieldSurface(0.8f, 1.2f, 32) {}
    void animate(float phase) override;
    float field(float x, float y, float z) const;

    Mat4 orientation;
    float offset = 0.0f;
};

inline constexpr int surfaceCount = 8;
// The one instance of surface `index` (0..7); null for any other index.
ImplicitSurface* surfaceTable(int index);

// ---- fields: straight-line float arithmetic, inlined into the ray caster ----

inline float NoisyBlobs::field(float x, float y, float z) const {
    float sum = 0.0f;
    for (const Vec3& c : centres) {
        const float dx = x - c.x;
        const float dy = y - c.y;
        const float dz = z - c.z;
        sum += field::blob(1.0f - (dx * dx + dy * dy + dz * dz));
    }
    return sum - 0.2f + 0.2f * gradientNoise(4.0f * (x + y), 4.0f * (y + z));
}

inline float RingCluster::field(float x, float y, float z) const {
    const Vec3 d(std::fabs(x) - offset, std::fabs(y) - offset, std::fabs(z) - offset);
    const Vec3 r = orientation.rotate(d);
    const float u = std::fabs(r.x);
    const float v = std::fabs(r.y);
    const float w = std::fabs(r.z);
    const float uv = u + v - 0.6f;
    const float vw = v + w - 0.6f;
    const float a = -(w * w + uv * uv);
    const float b = -(u * u + vw * vw);
    return field::maxOf(a, b) + 0.01f;
}

inline float QuaternionJulia::field(float x, float y, float z) const {
    float q0 = x, q1 = y, q2 = z, q3 = 0.0f;
    const float* c = juliaConstant;
    for (int i = 0; i < 6; ++i) {
        const float n0 = q0 * q0 - q1 * q1 - q2 * q2 - q3 * q3 + c[0];
        const float n1 = 2.0f * q0 * q1 + c[1];
        const float n2 = 2.0f * q0 * q2 + c[2];
        const float n3 = 2.0f * q0 * q3 + c[3];
        q0 = n0;
        q1 = n1;
        q2 = n2;
        q3 = n3;
    }
    return 16.0f - (q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3);
}

inline float CubeBlobs::field(float x, float y, float z) const {
    float sum = 0.0f;
    for (const Vec3& c : centres) {
        const float dx = x - c.x;
        const float dy = y - c.y;
        const float dz = z - c.z;
        sum += field::blob(1.0f - (field::pow8(dx) + field::pow8(dy) + field::pow8(dz)));
    }
    return sum - 0.8f;
}

inline float SpinningCubeBlobs::field(float x, float y, float z) const {
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const Vec3 q =
            orientations[k].rotate(Vec3(x - centres[k].x, y - centres[k].y, z - centres[k].z));
        sum += field::blob(1.0f - (field::pow8(q.x) + field::pow8(q.y) + field::pow8(q.z)));
    }
    return sum - 0.8f;
}

inline float CarvedCube::field(float x, float y, float z) const {
    using field::maxOf;
    using field::minOf;
    const float box = minOf(minOf(minOf(1.0f + x, 1.0f - x), minOf(1.0f + y, 1.0f - y)),
                            minOf(1.0f + z, 1.0f - z));
    const float dx = x - offset;
    const float dy = y - offset;
    const float dz = z - offset;
    const float s = 1.0f - (dx * dx + dy * dy + dz * dz);
    return maxOf(minOf(minOf(box, -s), -s * box - 0.02f), s - 0.4f);
}

inline float PowerSurface::field(float x, float y, float z) const {
    return (field::pow8(x) + z * z) * field::pow8(y) - 1.0f;
}

inline float BoxCluster::field(float x, float y, float z) const {
    using field::minOf;
    const Vec3 d(std::fabs(x) - offset, std::fabs(y) - offset, std::fabs(z) - offset);
    const Vec3 r = orientation.rotate(d);
    const float u = r.x, v = r.y, w = r.z;
    const float m = minOf(minOf(minOf(u + 0.3f, 0.3f - u), minOf(v + 0.3f, 0.3f - v)),
                          minOf(w + 0.3f, 0.3f - w));
    return m - 0.28f * (0.09f - u * u - v * v - w * w);
}

}  // namespace quorvane
