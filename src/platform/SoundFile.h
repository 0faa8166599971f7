#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::platform {

// The largest music file read: the piece's 142 s are about 3 MB, and 64 MiB holds over 40
// minutes of Vorbis at 192 kbit/s. A larger file is refused from its size, before a byte of it
// is read.
inline constexpr std::uint64_t maxMusicFileBytes = 64ull * 1024 * 1024;

// Decoded audio: 16-bit samples, channels interleaved.
struct PcmAudio {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

// Reads an OGG Vorbis file whole, for the sound layer to play from memory: a regular file of
// at most maxMusicFileBytes, opened without waiting, whose first page is checked to begin a
// Vorbis stream before the rest is read. False with `error` saying why, and `bytes` empty.
bool readMusicFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// Decodes round(seconds * rate) sample frames of an OGG Vorbis file from round(start * rate)
// on; whatever lies past the end of the music is silence, so the audio always has the length
// asked for. Each stretch lands at the time its pages give: what damage took out stays silent
// instead of pulling the rest forward. The file is opened as readMusicFile opens it. False
// with `error` naming the file when it cannot be read.
bool decodeOggSpan(const std::string& path, double start, double seconds, PcmAudio& out,
                   std::string& error);

// Writes the audio as a 16-bit PCM WAV file.
bool writeWav(const std::string& path, const PcmAudio& audio, std::string& error);

}  // namespace quorvane::platform
