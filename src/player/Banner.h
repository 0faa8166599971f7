#pragma once

#include <cstdint>

namespace quorvane {

// The settings banner both front ends show, made at build time by tools/assets/banner and
// compiled into each of them.
extern const int bannerWidth;
extern const int bannerHeight;
// bannerWidth * bannerHeight RGB triples, top row first.
extern const std::uint8_t bannerRgb[];

}  // namespace quorvane
