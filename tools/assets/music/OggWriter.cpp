/*
 * Encodes a stereo mix to Ogg Vorbis in memory. Samples enter the analysis state in chunks, come
 * out as blocks, become packets through the bitrate manager, and are gathered into pages whose
 * bytes are appended to one vector. The three header packets must go in before any audio, and a
 * write of zero samples ends the stream.
 */
#include "OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <stdexcept>

namespace quorvane::music {

namespace {

// A page only points into memory that libogg owns and may reuse on the next call for the stream,
// so its bytes are copied at once.
void appendPage(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<std::uint8_t> encodeOggVorbis(const Stereo& audio, float quality,
                                          std::uint32_t serial) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, sampleRate, quality) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("the Vorbis encoder refused the settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "quorvane");
    vorbis_comment_add_tag(&comment, "ARTIST", "quorvane-music (synthesised)");

    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));

    std::vector<std::uint8_t> out;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing forces out a page that is not full yet, so the audio starts on a fresh page as the
    // Vorbis mapping requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) appendPage(out, page);
            }
        }
    };

    constexpr std::size_t chunk = 4096;
    for (std::size_t pos = 0; pos < audio.frames(); pos += chunk) {
        // The last chunk may be short: 10000 frames go in as 4096, 4096 and 1808.
        const std::size_t n = std::min(chunk, audio.frames() - pos);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        std::copy_n(audio.l.begin() + static_cast<long>(pos), n, buffer[0]);
        std::copy_n(audio.r.begin() + static_cast<long>(pos), n, buffer[1]);
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

    // The info is cleared last because the analysis state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace quorvane::music
