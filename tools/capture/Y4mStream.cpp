/*
 * Writes 4:2:0 frames to a descriptor as a YUV4MPEG2 stream: the constructor builds the text
 * header, the first frame sends it, and each frame's planes follow a FRAME line of their own.
 */
#include "Y4mStream.h"

#include <cerrno>
#include <cstring>

#include "VideoEncoder.h"

namespace quorvane::capture {

std::string Y4mStream::header(int width, int height, int rateNum, int rateDen) {
    // C420mpeg2: chroma sited left, between the rows, as the converter places it.
    // XCOLORRANGE is the extension ffmpeg reads and writes for the range.
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
           std::to_string(rateNum) + ":" + std::to_string(rateDen) +
           " Ip A1:1 C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=LIMITED\n";
}

Y4mStream::Y4mStream(int fd_, int width, int height, int rateNum, int rateDen)
    : fd(fd_), head(header(width, height, rateNum, rateDen)) {}

bool Y4mStream::writeFrame(const std::vector<std::uint8_t>& yuv, std::string& error) {
    static constexpr char frameMark[] = "FRAME\n";
    auto put = [&](const void* p, std::size_t n) {
        if (!writeAll(fd, static_cast<const std::uint8_t*>(p), n)) return false;
        bytes += n;
        return true;
    };
    bool ok = true;
    if (!started) {
        ok = put(head.data(), head.size());
        started = true;
    }
    // The && chain stops at the first failed write, so errno below is still that write's. The mark
    // goes out as 6 bytes, without its terminating NUL, which a reader would take for picture
    // data.
    ok = ok && put(frameMark, sizeof frameMark - 1) && put(yuv.data(), yuv.size());
    if (!ok) {
        error = errno == EPIPE ? "the reader of standard output went away"
                               : std::string("standard output: ") + std::strerror(errno);
    }
    return ok;
}

}  // namespace quorvane::capture
