/*
 * Decodes a stretch of an OGG Vorbis file into 16-bit samples in memory and writes such samples
 * out as a WAV file. The two steps meet only in PcmAudio: the decoder sets its rate, channel count
 * and interleaved samples, and the writer builds a header from them and appends the samples
 * unchanged. Both report failure by returning false with a message that starts with the path.
 */
#include "platform/SoundFile.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quorvane::platform {

namespace {

// Shifting by value makes the byte order independent of the host: 0x1234 in 2 bytes gives 0x34,
// 0x12. Bits above `bytes` are dropped.
void putLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

bool decodeOggSpan(const std::string& path, double start, double seconds, PcmAudio& out,
                   std::string& error) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) {
        error = path + ": not a readable OGG Vorbis file";
        return false;
    }
    const vorbis_info* info = ov_info(&file, -1);
    // From here on the file is open, so each way out has to call ov_clear.
    if (!info || info->channels < 1 || info->channels > 8 || info->rate <= 0 ||
        info->rate > 384000) {
        ov_clear(&file);
        error = path + ": unusable OGG Vorbis stream";
        return false;
    }
    out.rate = static_cast<int>(info->rate);
    out.channels = info->channels;
    const double rate = static_cast<double>(info->rate);
    // Negative times count as 0; at 44100 Hz a start of 1.5 s is frame 66150.
    const auto first = static_cast<ogg_int64_t>(std::llround(std::max(0.0, start) * rate));
    const auto frames = static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * rate));
    // Zeroing the full length up front is what makes every early end of the loop below leave
    // silence.
    out.samples.assign(frames * static_cast<std::size_t>(out.channels), 0);
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    std::size_t done = 0;
    if (first < total && ov_pcm_seek(&file, first) == 0) {
        const std::size_t bytesPerFrame = 2 * static_cast<std::size_t>(out.channels);
        while (done < frames) {
            int section = 0;
            // ov_read may return less than asked, hence the loop; the cap also keeps the size
            // within an int.
            const std::size_t want = std::min<std::size_t>((frames - done) * bytesPerFrame, 65536);
            char* to = reinterpret_cast<char*>(out.samples.data() + done * out.channels);
            const long got = ov_read(&file, to, static_cast<int>(want), 0, 2, 1, &section);
            // A gap in the data is no end: `done` stays put and the next read fills the same
            // place.
            if (got == OV_HOLE) continue;
            if (got <= 0) break;  // the end of the music: the rest stays silent
            const vorbis_info* now = ov_info(&file, section);
            if (!now || now->channels != out.channels || now->rate != info->rate) {
                // A chained part in another format: stop before it rather than mix it in.
                std::fill(to, to + got, 0);
                break;
            }
            done += static_cast<std::size_t>(got) / bytesPerFrame;
        }
    }
    ov_clear(&file);
    return true;
}

bool writeWav(const std::string& path, const PcmAudio& audio, std::string& error) {
    const std::uint64_t dataBytes = audio.samples.size() * 2;
    // The RIFF size field is 32 bits and counts the data plus the 36 header bytes after it: 4 for
    // WAVE, 24 for the format chunk, 8 for the data chunk's head.
    if (dataBytes > 0xFFFFFFFFull - 36) {
        error = path + ": too long for a WAV file";
        return false;
    }
    std::vector<std::uint8_t> head;
    const std::uint32_t blockAlign = 2 * static_cast<std::uint32_t>(audio.channels);
    head.insert(head.end(), {'R', 'I', 'F', 'F'});
    putLe(head, static_cast<std::uint32_t>(36 + dataBytes), 4);
    head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(head, 16, 4);
    putLe(head, 1, 2);  // PCM
    putLe(head, static_cast<std::uint32_t>(audio.channels), 2);
    putLe(head, static_cast<std::uint32_t>(audio.rate), 4);
    // Bytes per second: 44100 Hz stereo gives 44100 * 4 = 176400.
    putLe(head, static_cast<std::uint32_t>(audio.rate) * blockAlign, 4);
    putLe(head, blockAlign, 2);
    putLe(head, 16, 2);
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    putLe(head, static_cast<std::uint32_t>(dataBytes), 4);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // ov_read gave little-endian bytes; they go to the file as they are.
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
              std::fwrite(audio.samples.data(), 2, audio.samples.size(), f) == audio.samples.size();
    // Closing comes first in the expression so it happens even after a failed write; it also
    // flushes, so a late write error shows here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = path + ": write error";
    return ok;
}

}  // namespace quorvane::platform
