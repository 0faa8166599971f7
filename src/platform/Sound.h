#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quorvane::platform {

// Our small sound system: one output and OGG Vorbis streams decoded from bytes in memory.
// The output is a sound server that says when each frame is heard (PulseAudio's protocol,
// which PipeWire speaks too), else SDL's audio device with an estimated latency, else the
// silent output, whose streams advance on the wall clock so the piece runs on machines with no
// sound at all. Positions are what has been heard, the output's latency counted.
//
// Every call is made on one thread; the output's own thread only touches the streams' buffers
// under the output's lock.
// Why libvorbisfile could not open a stream, for its error code (OV_ENOTVORBIS, ...), in a
// person's words.
std::string oggOpenProblem(int code);

class SoundSystem {
  public:
    static constexpr int defaultDevice = -1;
    static constexpr int silentDevice = -2;

    // A stream handle; 0 is no stream.
    using Stream = std::uint32_t;

    SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;
    ~SoundSystem();

    // Opens `device` (defaultDevice or silentDevice) at `frequency` Hz, stereo, paused.
    // False when the device cannot be opened or the system is already initialised. What the
    // audio libraries print while they look for a device is kept off stderr.
    bool init(int device, int frequency);
    // Stops all output and releases every stream; the stream bytes may be freed afterwards.
    void free();
    // Starts the output; streams are heard once they play.
    bool start();

    // A stream that decodes `size` bytes at `data`. The bytes are not copied: they must stay
    // valid until free(). 0 when the bytes are not an OGG Vorbis stream or nothing is
    // initialised, with `error` saying which.
    Stream createStream(const std::uint8_t* data, std::size_t size, std::string& error);
    Stream createStream(const std::uint8_t* data, std::size_t size);
    // Moves the stream to `seconds` from its start (clamped to its length).
    bool setPosition(Stream stream, double seconds);
    bool play(Stream stream);
    // The stream's level in the mix, 0 (silent) to 1 (as decoded, the default); linear, so
    // 0.5 is 6 dB under. The system's own volume is left alone.
    bool setVolume(Stream stream, double gain);
    // Stops the stream where it is; play() goes on from there.
    bool pause(Stream stream);
    // The play position in seconds: the stream audio heard so far. Just after setPosition or
    // play it lies behind the position set by the output's latency, while what the output
    // holds from before is still being heard.
    double position(Stream stream) const;
    // The stream's length in seconds.
    double length(Stream stream) const;

    // The output's latency as counted now, in seconds: from the mixer handing a frame over to
    // its being heard. And where that figure comes from, in words, for saying so.
    double outputLatency() const;
    std::string latencySource() const;

    // What happened to the output since last asked, each told once: the streams went to
    // another device (what is heard, and the latency, may now differ), or the sound server went
    // away. From that loss on the system is silent: the streams play on, on the wall clock,
    // from where they were heard last.
    enum class Change { none, moved, lost };
    Change takeChange();

    bool initialised() const;
    bool silent() const;

  private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace quorvane::platform
