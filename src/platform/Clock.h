#pragma once

// The clocks the programs time things with: the steady tick counter the music clock and the
// controls run on, and the CPU time a frame costs.

#include <cstdint>

namespace quorvane::platform {

std::int64_t performanceCounter();
std::int64_t performanceFrequency();

// CPU time of the whole process so far, every thread's (the rasteriser's and the ray
// caster's) included, in milliseconds.
double processCpuMilliseconds();

}  // namespace quorvane::platform
