#include "platform/SoundFile.h"

#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "cli/DataFile.h"
#include "platform/Sound.h"

namespace quorvane::platform {

namespace {

// Shifting by value makes the byte order independent of the host: 0x1234 in 2 bytes gives 0x34,
// 0x12. Bits above `bytes` are dropped.
void putLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An Ogg page header is 27 bytes and a segment table of up to 255; the Vorbis identification
// packet that must open the stream begins with these 7 bytes.
constexpr std::size_t oggPageHeadBytes = 27;
constexpr std::size_t oggHeadBytes = oggPageHeadBytes + 255 + 7;
constexpr char vorbisIdentification[] = "\x01vorbis";

// What the first bytes of a file lack to begin an OGG Vorbis stream; empty when they do not.
std::string oggHeadProblem(const std::uint8_t* head, std::size_t n) {
    if (n == 0) return "an empty file";
    if (n < oggPageHeadBytes || std::memcmp(head, "OggS", 4) != 0) {
        return "not an OGG file (it does not begin with an Ogg page)";
    }
    const std::size_t packet = oggPageHeadBytes + head[26];
    if (n < packet + 7) return "the file ends inside its first page";
    if (std::memcmp(head + packet, vorbisIdentification, 7) != 0) {
        return "an OGG file without Vorbis audio";
    }
    return "";
}

// The decoded stretch `pcm` of `frames` frames, which begins at stream frame `at`, copied into
// the part of `out` it covers; `out` begins at stream frame `first`.
void place(const std::int16_t* pcm, ogg_int64_t frames, ogg_int64_t at, ogg_int64_t first,
           PcmAudio& out) {
    const auto outFrames = static_cast<ogg_int64_t>(out.frames());
    const ogg_int64_t from = std::max(at, first);
    const ogg_int64_t to = std::min(at + frames, first + outFrames);
    if (from >= to) return;
    const auto channels = static_cast<std::size_t>(out.channels);
    std::copy(pcm + static_cast<std::size_t>(from - at) * channels,
              pcm + static_cast<std::size_t>(to - at) * channels,
              out.samples.begin() + static_cast<std::ptrdiff_t>((from - first) * out.channels));
}

}  // namespace

bool readMusicFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    std::uint64_t size = 0;
    const int fd = cli::openDataFile(path.c_str(), size, error);
    if (fd < 0) return false;
    bool ok = false;
    if (size > maxMusicFileBytes) {
        error = cli::tooLargeText(size, maxMusicFileBytes, "a music file");
    } else {
        std::uint8_t head[oggHeadBytes];
        const auto headSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof head));
        if (cli::readBytes(fd, head, headSize, error)) {
            error = oggHeadProblem(head, headSize);
            if (error.empty()) {
                try {
                    bytes.resize(static_cast<std::size_t>(size));
                    std::copy(head, head + headSize, bytes.begin());
                    ok =
                        cli::readBytes(fd, bytes.data() + headSize, bytes.size() - headSize, error);
                } catch (const std::bad_alloc&) {
                    error = "too large to hold in memory";
                }
            }
        }
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

bool decodeOggSpan(const std::string& path, double start, double seconds, PcmAudio& out,
                   std::string& error) {
    std::uint64_t size = 0;
    std::FILE* stream = cli::openDataStream(path.c_str(), size, error);
    if (!stream) {
        error = path + ": " + error;
        return false;
    }
    if (size > maxMusicFileBytes) {
        std::fclose(stream);
        error = path + ": " + cli::tooLargeText(size, maxMusicFileBytes, "a music file");
        return false;
    }
    OggVorbis_File file;
    if (const int code = ov_open(stream, &file, nullptr, 0); code != 0) {
        std::fclose(stream);  // the decoder keeps it only when it opens
        error = path + ": " + oggOpenProblem(code);
        return false;
    }
    const vorbis_info* info = ov_info(&file, -1);
    if (!info || info->channels < 1 || info->channels > 8 || info->rate <= 0 ||
        info->rate > 384000) {
        ov_clear(&file);
        error = path + ": unusable OGG Vorbis stream";
        return false;
    }
    out.rate = static_cast<int>(info->rate);
    out.channels = info->channels;
    const double rate = static_cast<double>(info->rate);
    const auto first = static_cast<ogg_int64_t>(std::llround(std::max(0.0, start) * rate));
    const auto frames = static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * rate));
    out.samples.assign(frames * static_cast<std::size_t>(out.channels), 0);
    const auto end = first + static_cast<ogg_int64_t>(frames);
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    if (first < total && ov_pcm_seek(&file, first) == 0) {
        const auto bytesPerFrame = 2 * static_cast<long>(out.channels);
        std::vector<std::int16_t> pcm(32768);
        // Where the next decoded frame belongs. After a hole the audio is held back until a
        // page's granule position says where it begins: the position the decoder counts on
        // with does not know what the hole took.
        ogg_int64_t next = ov_pcm_tell(&file);
        bool afterHole = false;
        std::vector<std::int16_t> held;
        auto heldFrames = [&] { return static_cast<ogg_int64_t>(held.size()) / out.channels; };
        auto placeHeld = [&](ogg_int64_t at) {
            // Audio that overlaps what was placed already is dropped.
            const ogg_int64_t skip = std::clamp<ogg_int64_t>(next - at, 0, heldFrames());
            place(held.data() + skip * out.channels, heldFrames() - skip, at + skip, first, out);
            next = std::max(next, at + heldFrames());
            held.clear();
            afterHole = false;
        };
        while (next < end || afterHole) {
            const ogg_int64_t before = ov_pcm_tell(&file);
            int section = 0;
            const long got = ov_read(&file, reinterpret_cast<char*>(pcm.data()),
                                     static_cast<int>(pcm.size() * 2), 0, 2, 1, &section);
            if (got == OV_HOLE) {
                afterHole = true;
                continue;
            }
            if (got <= 0) break;  // the end of the music: the rest stays silent
            const vorbis_info* now = ov_info(&file, section);
            // A chained part in another format: stop before it rather than mix it in.
            if (!now || now->channels != out.channels || now->rate != info->rate) break;
            const ogg_int64_t count = got / bytesPerFrame;
            if (!afterHole) {
                place(pcm.data(), count, next, first, out);
                next += count;
                continue;
            }
            held.insert(held.end(), pcm.begin(), pcm.begin() + count * out.channels);
            const ogg_int64_t tell = ov_pcm_tell(&file);
            // The position jumps where a granule position is reached; a stream that says
            // nothing for seconds is placed on where it is.
            if (tell != before + count) {
                placeHeld(tell - heldFrames());
            } else if (heldFrames() > 2 * info->rate) {
                placeHeld(next);
            }
        }
        if (!held.empty()) placeHeld(next);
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
