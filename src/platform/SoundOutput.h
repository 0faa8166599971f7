#pragma once

// Where the sound layer's mixed audio goes, and when each frame of it is heard. Private to the
// platform layer: Sound.cpp mixes, an output plays. The outputs count in frames of the mixed
// stream (stereo, 16-bit, at the system's rate) from the first one they took.

#include <cstdint>
#include <memory>
#include <string>

namespace quorvane::platform {

// Fills `frames` stereo frames at `out`; called on the output's own thread, under its lock.
using MixFunction = void (*)(void* user, std::int16_t* out, int frames);

class SoundOutput {
  public:
    virtual ~SoundOutput() = default;
    // Begins taking audio; until then nothing is mixed.
    virtual bool start() = 0;
    // Keeps the output's thread out of the mixer while held.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Called under the lock: the frames mixed so far, and the frame being heard now (behind
    // them by the output's latency; fractional; negative before the first is heard).
    virtual std::int64_t mixedFrames() const = 0;
    virtual double heardFrame() = 0;
    // The latency counted now, in seconds, and where that figure comes from.
    virtual double latency() = 0;
    virtual std::string latencySource() const = 0;
    // The server went away: nothing is heard any more, and heardFrame() plays the last report
    // on. Asked without the lock.
    virtual bool lost() const { return false; }
    // The stream went to another device since last asked. Asked without the lock.
    virtual bool takeMoved() { return false; }
};

// PulseAudio's own client library, which reports when each frame is heard; PipeWire serves it
// through its pulse server. Null when no such server answers.
std::unique_ptr<SoundOutput> openPulseOutput(int frequency, MixFunction mix, void* user);

#ifdef __EMSCRIPTEN__
// The page's AudioWorklet, which says which frame it renders when (src/web). Null where the
// browser has none.
std::unique_ptr<SoundOutput> openWorkletOutput(int frequency, MixFunction mix, void* user);
#endif

}  // namespace quorvane::platform
