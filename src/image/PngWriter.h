#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// Writes 8-bit pixels (channels 1, 3 or 4; rows top first) as a PNG. False with `error` set
// when the file cannot be written.
bool writePng(const std::string& path, const std::uint8_t* pixels, int width, int height,
              int channels, std::string* error = nullptr);

}  // namespace quorvane
