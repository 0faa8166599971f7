/*
 * Encodes a generated signal as Ogg Vorbis in memory, and splits such bytes back into pages.
 * Samples go through the Vorbis encoder in chunks, its packets go into an Ogg stream, and finished
 * pages are appended to the result. oggPages reads only page headers and decodes no audio.
 */
#include "OggFixture.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvane::test {

namespace {

// libogg owns both buffers and may reuse them on the next call, so the page is copied at once.
void append(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<std::uint8_t> makeOgg(double seconds, int rate, int channels) {
    return makeOgg(seconds, rate, channels, [](double t) {
        return static_cast<float>(0.3 * std::sin(2.0 * 3.14159265358979 * 440.0 * t));
    });
}

std::vector<std::uint8_t> makeOgg(double seconds, int rate, int channels,
                                  const std::function<float(double)>& signal, int serial) {
    std::vector<std::uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0) {
        // Settings the encoder refuses give an empty result.
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_page page;
    ogg_packet packet;

    // A Vorbis stream starts with these three packets in this order. The flush after them makes
    // the audio begin on a new page.
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0) append(out, page);

    const long total = std::lround(seconds * rate);
    const long chunk = 1024;
    for (long done = 0;;) {
        const long n = std::min(chunk, total - done);
        // Writing 0 samples marks the end of the signal and releases the last blocks, so the loop
        // runs once more after the last chunk. 2205 samples go in as 1024, 1024, 157, then 0.
        if (n <= 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                const float v = signal(static_cast<double>(done + i) / rate);
                for (int c = 0; c < channels; ++c) buffer[c][i] = v;
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                // Pages of about 1 KiB: a tone costs few bits, and real music's pages span
                // a fraction of a second too.
                while (ogg_stream_pageout_fill(&stream, &page, 1024) != 0) append(out, page);
            }
        }
        if (n <= 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) append(out, page);

    // Torn down in reverse: the block and encoder state refer to info, which must be cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<OggPage> oggPages(const std::vector<std::uint8_t>& bytes) {
    std::vector<OggPage> pages;
    std::size_t at = 0;
    while (at + 27 <= bytes.size() && std::memcmp(&bytes[at], "OggS", 4) == 0) {
        // A header is 27 bytes plus a table of segment sizes, whose count is byte 26. Segments of
        // 255 and 10 bytes make a page of 27 + 2 + 265 = 294.
        const std::size_t segments = bytes[at + 26];
        if (at + 27 + segments > bytes.size()) break;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
        OggPage page{at, 27 + segments + body, 0};
        // The granule position is little-endian in bytes 6 to 13, so it is built from the highest
        // byte down.
        for (int i = 7; i >= 0; --i) page.granule = (page.granule << 8) | bytes[at + 6 + i];
        pages.push_back(page);
        at += page.size;
    }
    return pages;
}

}  // namespace quorvane::test
