#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::capture {

// A YUV4MPEG2 stream (4:2:0, BT.709 at limited range) on a file descriptor, for one's own
// encoder or player: `quorvane-capture -o - | x264 --demuxer y4m -o out.264 -`.
class Y4mStream {
  public:
    Y4mStream(int fd, int width, int height, int rateNum, int rateDen);
    // The header goes out with the first frame.
    bool writeFrame(const std::vector<std::uint8_t>& yuv, std::string& error);
    // Bytes written so far.
    std::uint64_t written() const { return bytes; }
    static std::string header(int width, int height, int rateNum, int rateDen);

  private:
    int fd;
    std::string head;
    bool started = false;
    std::uint64_t bytes = 0;
};

}  // namespace quorvane::capture
