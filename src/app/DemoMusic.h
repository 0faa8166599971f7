#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/DemoClock.h"
#include "platform/Sound.h"
#include "platform/Window.h"

namespace quorvane {

// Where the music starts, in seconds; also the basis of the clock's alignment.
inline constexpr double startOffset = 0.0;
// The sound output's rate in Hz.
inline constexpr int musicFrequency = 44100;

// The piece's music and the clock it times: the file read whole, the sound output that plays
// it from memory, and the demo clock, aligned once with the music when playback starts.
class DemoMusic {
  public:
    explicit DemoMusic(std::string musicFileName);

    // In the order the run calls them.
    // Reads the music file whole; a file that cannot be read whole counts as missing.
    void readMusicFile();
    // Opens the sound output (the default device, else the silent one) and creates the music
    // stream. Null on success, else the message to show.
    const char* startSound();
    // Starts the output, puts the music at the start offset, shows `window`, plays the music
    // and aligns the clock with it.
    void startPlayback(platform::GlWindow& window);
    // Aligns the clock once with the music's play position (plus `offset` seconds).
    void syncClockToMusic(float offset);
    // Stops all sound and releases the stream; the music bytes may go afterwards.
    void stopSound();

    DemoClock& demoClock() { return clock; }
    // For measuring only: frames read the clock, never the sound.
    double musicPosition() const { return sound.position(musicStream); }
    const platform::SoundSystem& soundSystem() const { return sound; }
    bool hasMusic() const { return musicData != nullptr; }
    std::int32_t musicFileSize() const { return musicSize; }

  private:
    std::string musicFileName;
    std::unique_ptr<std::uint8_t[]> musicData;
    std::int32_t musicSize = 0;
    // After the music bytes: the stream reads from them until the sound system is gone.
    platform::SoundSystem sound;
    platform::SoundSystem::Stream musicStream = 0;
    DemoClock clock;
};

}  // namespace quorvane
