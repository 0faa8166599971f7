#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Dsp.h"

namespace quorvane::music {

// Ogg Vorbis at `quality` (libvorbisenc's VBR scale, -0.1 to 1). The stream serial number is fixed
// so the same audio always gives the same bytes. Throws std::runtime_error if the encoder refuses.
std::vector<std::uint8_t> encodeOggVorbis(const Stereo& audio, float quality, std::uint32_t serial);

}  // namespace quorvane::music
