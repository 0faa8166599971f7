#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

// A small OGG Vorbis file made in memory: a sine tone of `seconds` at `rate` Hz.
std::vector<std::uint8_t> makeOgg(double seconds, int rate = 44100, int channels = 2);

// Writes bytes to a file; false when it cannot.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace quorvane::test
