#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "math/Mat4.h"
#include "math/Random.h"
#include "math/Vec3.h"
#include "timeline/Effect.h"
#include "timeline/SettingsWord.h"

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

// How a trail is coloured; any other value draws nothing.
enum class TrailColorMode : std::uint8_t { Solid = 0, Ramp = 1 };

// A type 6 row's settings word: the colour, and the colour mode in bits 24-31.
struct OrbitTrailsSettings {
    PackedColor color;
    TrailColorMode colorMode = TrailColorMode::Solid;

    static constexpr OrbitTrailsSettings unpack(std::uint32_t word) {
        return {PackedColor::unpack(word), static_cast<TrailColorMode>(topByte(word))};
    }
    constexpr std::uint32_t pack() const {
        return color.pack() | static_cast<std::uint32_t>(colorMode) << 24;
    }
};

// Random orbits drawn as short additive line strips that start at the row's value; drawn in
// the view the previous row left behind (the mesh camera in the script).
// argument: the recipe 0, 1 or 2 (any other has no orbits). A Ramp trail starts black and
// brightens towards its far end.
class OrbitTrailsEffect final : public Effect {
  public:
    // The scratch array all instances share (not owned); a trail longer than it is not drawn.
    static constexpr std::int32_t trailPointCapacity = 1024;

    // Orbits are drawn from `random` in recipe order; the demo uses the shared generator.
    OrbitTrailsEffect(int recipe, std::span<Vec3> trailPoints);
    OrbitTrailsEffect(int recipe, Random& random, std::span<Vec3> trailPoints);
    void render(const EffectState& state) override;

    const OrbitSet& getOrbits() const { return orbits; }
    float getStep() const { return step; }
    std::int32_t getPointsPerTrail() const { return pointsPerTrail; }
    const Mat4& getPlacement() const { return placement; }

  private:
    OrbitSet orbits;
    float step = 0.0f;
    std::int32_t pointsPerTrail = 0;
    Mat4 placement;
    std::span<Vec3> trailPoints;
};

}  // namespace quorvane
