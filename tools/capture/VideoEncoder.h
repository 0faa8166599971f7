#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::capture {

// Finds an executable on PATH; empty when there is none.
std::string findProgram(const std::string& name);

// Pipes raw RGB frames into the ffmpeg program, which encodes H.264 (yuv420p) and muxes in the
// music of the same span. Started without a shell: the paths reach ffmpeg as they are.
class VideoEncoder {
  public:
    struct Settings {
        std::string ffmpeg;  // path of the program
        std::string output;  // .mp4 or .mkv
        std::string music;   // muxed from `from` for the clip's length; empty: no sound
        int width = 0, height = 0, fps = 60, crf = 18;
        double from = 0.0, duration = 0.0;
    };

    ~VideoEncoder();
    bool start(const Settings& settings, std::string& error);
    bool writeFrame(const std::vector<std::uint8_t>& rgb, std::string& error);
    // Closes the pipe and waits; false with the end of ffmpeg's log when it failed.
    bool finish(std::string& error);

  private:
    int pipeFd = -1;
    int pid = -1;
    std::string logPath;
};

}  // namespace quorvane::capture
