#pragma once

#include <cstdint>

#include "timeline/EffectType.h"

namespace quorvane {

// One row of a script.
struct TimelineEntry {
    EffectType type;         // key into the factory registry
    std::int32_t instance;   // rows with equal (type, instance) share one effect object
    std::int32_t argument;   // what the type builds its effect from (0 where it takes nothing)
    const char* fileName;    // the file a mesh or picture row loads; null for every other type
    std::uint32_t settings;  // packed per-type settings
    double start;            // the row is active while start <= t < end
    double end;
    double from;         // parameter value at start
    double to;           // parameter value at end
    std::int32_t layer;  // higher layers are drawn first, the lowest last (on top)
};

}  // namespace quorvane
