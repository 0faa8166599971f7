#pragma once

#include <cstdint>

#include "timeline/TimelineEntry.h"

namespace quorvane {

// What an effect's render receives for the row being drawn.
struct EffectState {
    double value = 0.0;           // interpolated parameter for the current frame
    double previousValue = 0.0;   // value of the previous render; from before the first
    double time = 0.0;            // demo time of the current frame
    double previousTime = 0.0;    // time of the previous render; start before the first
    std::int32_t frameCount = 0;  // completed renders of this row
    std::uint32_t settings = 0;   // the row's settings word
    const TimelineEntry* entry = nullptr;
};

}  // namespace quorvane
