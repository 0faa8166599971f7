#pragma once

// The kinds of effect a timeline row can name, called after what each draws.

#include <cstdint>
#include <string_view>

namespace quorvane {

// The values are the type numbers rows have always carried; the sequencer keys its factories
// by them and knows nothing else about them.
enum class EffectType : std::int32_t {
    SlidingOverlay = 0,
    ParticleScene = 1,
    Fade = 2,
    MeshFlight = 3,
    ContourSlices = 4,
    Picture = 5,
    OrbitTrails = 6,
    ImplicitSurfaces = 7,
    Credits = 8,
};

inline constexpr int effectTypeCount = 9;

// What a person reads for the type ("mesh flight"); a value outside the nine reads "unknown".
constexpr std::string_view effectTypeName(EffectType type) {
    switch (type) {
        case EffectType::SlidingOverlay:
            return "sliding overlay";
        case EffectType::ParticleScene:
            return "particle scene";
        case EffectType::Fade:
            return "fade";
        case EffectType::MeshFlight:
            return "mesh flight";
        case EffectType::ContourSlices:
            return "contour slices";
        case EffectType::Picture:
            return "picture";
        case EffectType::OrbitTrails:
            return "orbit trails";
        case EffectType::ImplicitSurfaces:
            return "implicit surfaces";
        case EffectType::Credits:
            return "credits";
    }
    return "unknown";
}

constexpr std::int32_t typeNumber(EffectType type) { return static_cast<std::int32_t>(type); }

}  // namespace quorvane
