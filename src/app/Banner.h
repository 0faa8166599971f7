#pragma once

#include <cstdint>

namespace quorvane {

// The settings dialog's banner, made at build time by tools/assets/banner.
extern const int bannerWidth;
extern const int bannerHeight;
// bannerWidth * bannerHeight RGB triples, top row first.
extern const std::uint8_t bannerRgb[];

}  // namespace quorvane
