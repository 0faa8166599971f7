#pragma once

#include <cmath>
#include <cstring>
#include <type_traits>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "effects/surfaces/GradientNoise.h"
#include "effects/surfaces/ImplicitSurface.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

namespace quorvane {

// Four spherical blobs of radius 1 under a layer of noise.
class NoisyBlobs final : public InlineFieldSurface<NoisyBlobs> {
  public:
    NoisyBlobs(const NoiseTables& noise_, SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, tuningOf(4.5f, 2.0f, 32)), noise(noise_) {}
    void animate(float phase) override;

    const NoiseTables& noise;
    Vec3 centres[4];
    // The noise gradients as the lanes look them up, taken from the tables at each pass.
    NoiseLattice lattice;

  protected:
    void beginPass() override { lattice = NoiseLattice::fromTables(noise); }
};

// In each octant a pair of square rings of round tubes, mirrored and spinning.
class RingCluster final : public InlineFieldSurface<RingCluster> {
  public:
    explicit RingCluster(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, tuningOf(1.8f, 1.5f, 32)) {}
    void animate(float phase) override;

    Mat4 orientation;
    float offset = 0.0f;
};

// A slice of a quaternion Julia set.
class QuaternionJulia final : public InlineFieldSurface<QuaternionJulia> {
  public:
    explicit QuaternionJulia(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, tuningOf(0.2f, 1.5f, 16)) {}
    void animate(float phase) override;

    float juliaConstant[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Three rounded-cube blobs (eighth-power distance) that merge.
class CubeBlobs final : public InlineFieldSurface<CubeBlobs> {
  public:
    explicit CubeBlobs(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, tuningOf(6.5f, 3.0f, 16, 0.2f)) {}
    void animate(float phase) override;

    Vec3 centres[3];
};

// Like CubeBlobs, each blob tumbling.
class SpinningCubeBlobs final : public InlineFieldSurface<SpinningCubeBlobs> {
  public:
    explicit SpinningCubeBlobs(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, tuningOf(4.5f, 3.0f, 16, 0.2f)) {}
    void animate(float phase) override;

    Vec3 centres[3];
    Mat4 orientations[3];
};

// CarvedCube and PowerSurface share their animation: offset = sin(phase).
template <class Derived>
class SineOffsetSurface : public InlineFieldSurface<Derived> {
  public:
    explicit SineOffsetSurface(SurfaceWorkspace& workspace_)
        : InlineFieldSurface<Derived>(workspace_, tuningOf(0.8f, 3.0f, 16)) {}
    void animate(float phase) override { offset = std::sin(phase); }

    float offset = 0.0f;
};

// A cube of half-size 1 with a moving spherical cavity holding a smaller ball.
class CarvedCube final : public SineOffsetSurface<CarvedCube> {
  public:
    using SineOffsetSurface::SineOffsetSurface;
};

// (x^8 + z^2) y^8 = 1; the field ignores the phase, only the camera moves.
class PowerSurface final : public SineOffsetSurface<PowerSurface> {
  public:
    using SineOffsetSurface::SineOffsetSurface;
};

// Eight mirrored boxes of half-size 0.3 with bulging corners and edges, spinning.
class BoxCluster final : public InlineFieldSurface<BoxCluster> {
  public:
    explicit BoxCluster(SurfaceWorkspace& workspace_)
        : InlineFieldSurface(workspace_, tuningOf(0.8f, 1.2f, 32)) {}
    void animate(float phase) override;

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

namespace fields {
#include "effects/surfaces/SurfaceFields.inl"
}  // namespace fields

// One field value of surface S, inlined where the surface evaluates.
template <class S>
inline float fieldAt(const S& surface, float x, float y, float z) {
    return fields::at(surface, x, y, z);
}

}  // namespace quorvane
