#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files.h"

namespace quorvane::test {

// A small OGG Vorbis file made in memory: a sine tone of `seconds` at `rate` Hz.
std::vector<std::uint8_t> makeOgg(double seconds, int rate = 44100, int channels = 2);

}  // namespace quorvane::test
