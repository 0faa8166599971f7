#pragma once

#include <cstdint>
#include <vector>

#include "VoxelScene.h"

namespace quorvane::meshgen {

struct LightSettings {
    int lightSamplesPerSide = 5;  // n x n points per emitting rectangle and element (soft shadows)
    int gatherRays = 100;         // hemisphere rays per element for the indirect light
    int bounces = 3;
    int smoothing = 3;  // blur passes over the gathered light
    double exposure = 1.0;
    std::uint64_t seed = 1;
    int threads = 2;
};

// Radiosity of every element: emission plus reflected direct light (area lights, shadow rays)
// plus `bounces` passes of indirect light gathered over the hemisphere.
std::vector<V3> solveRadiosity(const VoxelScene& scene, const std::vector<Material>& materials,
                               const LightSettings& settings);

// Film-like response and display gamma, to 0x00RRGGBB.
std::uint32_t toColor(const V3& radiosity, double exposure);

}  // namespace quorvane::meshgen
