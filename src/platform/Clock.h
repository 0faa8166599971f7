/*
 * Divide the difference of two counter readings by the frequency for seconds.
 */
#pragma once

#include <cstdint>

namespace quorvane::platform {

std::int64_t performanceCounter();
std::int64_t performanceFrequency();

}  // namespace quorvane::platform
