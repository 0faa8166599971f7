#pragma once

#include <cstdint>

namespace quorvane {

// Where the clock's ticks come from: the performance counter for a front end, a fake for tests.
struct TickSource {
    std::int64_t (*counter)();
    std::int64_t (*frequency)();
};

// Demo time from a tick counter. Until it is aligned with the music, demo time 0 is the moment
// of construction.
class DemoClock {
  public:
    explicit DemoClock(TickSource ticks);
    double readTime();
    // Moves time 0 so that the current moment reads `seconds`.
    void alignTo(double seconds);

    std::int64_t ticksPerSecond = 0;
    double secondsPerTick = 0.0;
    std::int64_t startTicks = 0;
    std::int64_t nowTicks = 0;

  private:
    TickSource ticks;
};

}  // namespace quorvane
