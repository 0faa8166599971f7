#pragma once

// Frames drawn at a multiple of their size, averaged down to it in linear light: the edges
// lose the rasteriser's stair steps, and flat areas keep exactly their colours.

#include <cstdint>
#include <vector>

#include "YuvConverter.h"

namespace quorvane::capture {

// Averages each factor x factor block of `big` (factor times the size asked for, sRGB bytes)
// in linear light and writes the result to `small` in the same layout (B, G, R, A, bottom row
// first) at big.width / factor x big.height / factor. A block of one colour gives that colour.
void downsampleLinear(const BgraFrame& big, int factor, std::vector<std::uint8_t>& small);

}  // namespace quorvane::capture
