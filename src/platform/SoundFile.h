#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::platform {

// Decoded audio: 16-bit samples, channels interleaved.
struct PcmAudio {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

// Decodes round(seconds * rate) sample frames of an OGG Vorbis file from round(start * rate)
// on; whatever lies past the end of the music is silence, so the audio always has the length
// asked for. False with `error` naming the file when it cannot be read.
bool decodeOggSpan(const std::string& path, double start, double seconds, PcmAudio& out,
                   std::string& error);

// Writes the audio as a 16-bit PCM WAV file.
bool writeWav(const std::string& path, const PcmAudio& audio, std::string& error);

}  // namespace quorvane::platform
