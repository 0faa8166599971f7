#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/Files.h"  // writeFile

namespace quorvane::test {

// A small OGG Vorbis file made in memory: a sine tone of `seconds` at `rate` Hz.
std::vector<std::uint8_t> makeOgg(double seconds, int rate = 44100, int channels = 2);
// The same with the signal given as a function of time (-1..1) and the stream's serial
// number (links of a chained file need different ones).
std::vector<std::uint8_t> makeOgg(double seconds, int rate, int channels,
                                  const std::function<float(double)>& signal, int serial = 1);

// One Ogg page of a file: where it starts, its length and its granule position.
struct OggPage {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::int64_t granule = 0;
};
std::vector<OggPage> oggPages(const std::vector<std::uint8_t>& bytes);

}  // namespace quorvane::test
