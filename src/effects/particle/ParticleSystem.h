#pragma once

#include <cstdint>
#include <vector>

#include "math/Vec3.h"

namespace quorvane {

// One particle: its position and three values whose meaning belongs to the system (velocity
// for the force systems; home x, home y and phase for the streams; unused by Duffing).
struct Particle {
    Vec3 position;
    Vec3 aux;
};

// A fixed-size set of particles with a start rule (seed) and a step rule (update). Knows
// nothing of OpenGL; every random number comes from sharedRandom(), so runs repeat.
class ParticleSystem {
  public:
    explicit ParticleSystem(std::int32_t count);
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;
    virtual ~ParticleSystem() = default;

    // Advances particles first..last inclusive; last < first means up to the end. time is
    // the demo time in seconds, dt the step in simulation units.
    virtual void update(float time, float dt, std::int32_t first, std::int32_t last) = 0;
    virtual void seed() = 0;

    std::vector<Particle> particles;
    std::int32_t count = 0;

  protected:
    // The inclusive index range update works on, kept inside the array.
    bool clampRange(std::int32_t& first, std::int32_t& last) const;
};

// Particles at rest on the annulus 0.6 <= x² + y² <= 1, z uniform in [-2, 2].
class RingSeededSystem : public ParticleSystem {
  public:
    explicit RingSeededSystem(std::int32_t count);
    void seed() override;
};

// Particles on a disc of squared radius 0.5 around the z axis with phases 0..3.
class DiscSeededSystem : public ParticleSystem {
  public:
    explicit DiscSeededSystem(std::int32_t count);
    void seed() override;
};

// Particles on a disc of squared radius 0.3 with phases 0..2.
class NarrowDiscSeededSystem : public ParticleSystem {
  public:
    explicit NarrowDiscSeededSystem(std::int32_t count);
    void seed() override;
};

// A point pole of a force field: attracting pulls particles towards position.
struct ForcePole {
    Vec3 position;
    bool attracting;
    float strength;
};

// Damped particles in the field of two poles, held in by a wall at radius 8.
class DipoleSystem final : public RingSeededSystem {
  public:
    explicit DipoleSystem(std::int32_t count = 20000);
    void update(float time, float dt, std::int32_t first, std::int32_t last) override;

    float stepFactor = 0.07f;
    float damping = 0.8f;
};

// Damped particles in the field of four poles, held in by a wall at radius 4.5.
class QuadrupoleSystem final : public RingSeededSystem {
  public:
    explicit QuadrupoleSystem(std::int32_t count = 20000);
    void update(float time, float dt, std::int32_t first, std::int32_t last) override;

    float stepFactor = 0.04f;
    float damping = 0.6f;
};

// Forced Duffing oscillators in their phase plane (x displacement, y velocity), each with its
// own forcing frequency z.
class DuffingSystem final : public RingSeededSystem {
  public:
    explicit DuffingSystem(std::int32_t count = 20000);
    void update(float time, float dt, std::int32_t first, std::int32_t last) override;

    float stepFactor = 0.05f;
};

// Points flowing towards -z at one unit per demo second through the disc, wrapping from 0
// back to 3. The position depends on the demo time alone.
class StreamSystem final : public DiscSeededSystem {
  public:
    explicit StreamSystem(std::int32_t count = 10000);
    void update(float time, float dt, std::int32_t first, std::int32_t last) override;
};

// The same stream through the narrower disc.
class NarrowStreamSystem final : public NarrowDiscSeededSystem {
  public:
    explicit NarrowStreamSystem(std::int32_t count = 5000);
    void update(float time, float dt, std::int32_t first, std::int32_t last) override;
};

}  // namespace quorvane
