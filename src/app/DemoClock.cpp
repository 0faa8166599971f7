/*
 * Turns the performance counter into seconds since a movable start tick, which alignTo shifts and
 * readTime subtracts.
 */
#include "app/DemoClock.h"

#include "platform/Clock.h"

namespace quorvane {

DemoClock::DemoClock()
    : ticksPerSecond(platform::performanceFrequency()),
      secondsPerTick(1.0 / static_cast<double>(ticksPerSecond)),
      startTicks(platform::performanceCounter()) {}

double DemoClock::readTime() {
    nowTicks = platform::performanceCounter();
    return static_cast<double>(nowTicks - startTicks) * secondsPerTick;
}

void DemoClock::alignTo(double seconds) {
    ticksPerSecond = platform::performanceFrequency();
    startTicks = platform::performanceCounter();
    secondsPerTick = 1.0 / static_cast<double>(ticksPerSecond);
    // Back-dates the start: with 1000 ticks a second, aligning to 2.5 moves it 2500 ticks earlier.
    // The cast drops any fraction of a tick.
    startTicks -= static_cast<std::int64_t>(seconds * static_cast<double>(ticksPerSecond));
}

}  // namespace quorvane
