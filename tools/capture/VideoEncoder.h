#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::capture {

// Finds an executable on PATH; empty when there is none.
std::string findProgram(const std::string& name);

// Runs a program (no shell, `args` program first) to its end in a process group of its own,
// which a signal that ends the capture at once kills too. Its standard output lands in `out`.
// False with `error` set to "NAME failed: " and the last line it wrote on stderr.
bool runProgram(const std::vector<std::string>& args, std::string& out, std::string& error);

// Writes all `size` bytes to `fd`, through short writes and interruptions. False with errno
// set when the reader has gone or the write fails.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size);

enum class Container { Mp4, Mkv, Webm };

// Pipes frames as Y'CbCr 4:2:0 (BT.709, limited range) into the ffmpeg program, which encodes
// them (H.264 in MP4 and Matroska, VP9 in WebM), tags the colour, and muxes in the music of the
// same span (AAC, or Opus in WebM). Started without a shell: the paths reach ffmpeg as they are.
// It runs in a process group of its own, so Ctrl-C at a terminal reaches only the capture,
// which then closes the pipe and lets ffmpeg finish a playable file of the frames so far.
class VideoEncoder {
  public:
    struct Settings {
        std::string ffmpeg;  // path of the program
        std::string output;
        Container container = Container::Mp4;
        std::string music;          // muxed from `from` for the clip's length; empty: no sound
        int width = 0, height = 0;  // even, but for lossless
        // RGB frames (rgb24, top row first) kept exactly: FFV1 in Matroska with FLAC sound;
        // crf and preset do not apply.
        bool lossless = false;
        int rateNum = 60, rateDen = 1;
        int crf = 18;
        std::string preset = "veryfast";  // x264's preset names
        double from = 0.0, duration = 0.0;
        std::string tag;  // the container's comment, when not empty
    };

    // ffmpeg's arguments (program first) for these settings.
    static std::vector<std::string> arguments(const Settings& settings);

    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    ~VideoEncoder();
    bool start(const Settings& settings, std::string& error);
    // One frame of yuv420Size(width, height) bytes, or width * height * 3 when lossless.
    bool writeFrame(const std::vector<std::uint8_t>& yuv, std::string& error);
    // Closes the pipe and waits; false with the end of ffmpeg's log when it failed.
    bool finish(std::string& error);
    // The running ffmpeg; 0 before start() and after finish().
    int processId() const { return pid > 0 ? pid : 0; }

  private:
    int pipeFd = -1;
    int pid = -1;
    int logFd = -1;  // ffmpeg's stderr, a file in memory without a name
};

// ffmpeg's arguments for the music's encoder in this container: AAC, Opus in WebM, FLAC beside
// lossless video.
std::vector<std::string> musicCodecArguments(Container container, bool lossless);
// ffmpeg's name for the container's format.
const char* formatName(Container container);

// x264's preset names, fastest first.
const std::vector<std::string>& x264Presets();

// The default quality of each encoder: x264's CRF 18 and libvpx-vp9's CRF 31.
int defaultCrf(Container container);
int maxCrf(Container container);

}  // namespace quorvane::capture
