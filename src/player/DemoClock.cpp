/*
 * Turns raw ticks into seconds since startTicks; alignTo moves that origin, so later reads follow
 * the new alignment.
 */
#include "player/DemoClock.h"

namespace quorvane {

DemoClock::DemoClock(TickSource ticks_)
    : ticksPerSecond(ticks_.frequency()),
      secondsPerTick(1.0 / static_cast<double>(ticksPerSecond)),
      startTicks(ticks_.counter()),
      ticks(ticks_) {}

double DemoClock::readTime() {
    nowTicks = ticks.counter();
    return static_cast<double>(nowTicks - startTicks) * secondsPerTick;
}

void DemoClock::alignTo(double seconds) {
    ticksPerSecond = ticks.frequency();
    startTicks = ticks.counter();
    secondsPerTick = 1.0 / static_cast<double>(ticksPerSecond);
    // At 1000 ticks a second, aligning to 2.5 puts the start 2500 ticks back, so an immediate read
    // gives 2.5.
    startTicks -= static_cast<std::int64_t>(seconds * static_cast<double>(ticksPerSecond));
}

}  // namespace quorvane
