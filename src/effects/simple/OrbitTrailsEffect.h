#pragma once

#include <cstdint>
#include <vector>

#include "math/Mat4.h"
#include "math/Random.h"
#include "math/Vec3.h"
#include "timeline/Effect.h"

namespace quorvane {

// A circle about the z axis whose points also swing up and down along z.
struct OrbitRecord {
    float radius;
    float phase;
    float speed;
    float zAmplitude;
    float zPhase;
    float zFrequency;
};

class OrbitSet {
  public:
    std::int32_t count() const { return static_cast<std::int32_t>(orbits.size()); }
    const OrbitRecord& orbit(std::int32_t index) const {
        return orbits[static_cast<std::size_t>(index)];
    }
    void add(const OrbitRecord& orbit) { orbits.push_back(orbit); }
    void reserve(std::size_t n) { orbits.reserve(n); }
    // n points of orbit `index` from parameter t on, `step` apart.
    void evaluate(std::int32_t index, float t, std::int32_t n, float step, Vec3* out) const;

  private:
    std::vector<OrbitRecord> orbits;
};

// Random orbits drawn as short additive line strips that start at the row's value; drawn in
// the view the previous row left behind (the mesh camera in the script).
// argument: the recipe 0, 1 or 2 (any other has no orbits). settings: colour 0x00RRGGBB, bits
// 24..31 the colour mode (0 one colour, 1 a ramp from black along each trail, else nothing).
class OrbitTrailsEffect final : public Effect {
  public:
    // Orbits are drawn from `random` in recipe order; the demo uses the shared generator.
    explicit OrbitTrailsEffect(int recipe);
    OrbitTrailsEffect(int recipe, Random& random);
    void render(const EffectState& state) override;

    // The scratch array all instances share; made and freed once per run by the factory.
    static constexpr std::int32_t trailPointCapacity = 1024;
    static void loadSharedResources();
    static void freeSharedResources();
    static const Vec3* sharedTrailPoints() { return trailPoints; }

    const OrbitSet& getOrbits() const { return orbits; }
    float getStep() const { return step; }
    std::int32_t getPointsPerTrail() const { return pointsPerTrail; }
    const Mat4& getPlacement() const { return placement; }

  private:
    OrbitSet orbits;
    float step = 0.0f;
    std::int32_t pointsPerTrail = 0;
    Mat4 placement;

    static inline Vec3* trailPoints = nullptr;
};

}  // namespace quorvane
