#pragma once

#include <cstdint>

namespace quorvane {

// Demo time from the performance counter. Until it is aligned with the music, demo time 0 is
// the moment of construction.
class DemoClock {
  public:
    DemoClock();
    double readTime();
    // Moves time 0 so that the current moment reads `seconds`.
    void alignTo(double seconds);

    std::int64_t ticksPerSecond = 0;
    double secondsPerTick = 0.0;
    std::int64_t startTicks = 0;
    std::int64_t nowTicks = 0;
};

}  // namespace quorvane
