#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sound.h"
#include "player/MusicClock.h"

namespace quorvane {

// Where the music starts, in seconds; also the basis of the clock's alignment.
inline constexpr double startOffset = 0.0;
// The sound output's rate in Hz.
inline constexpr int musicFrequency = 44100;

// The piece's music on the desktop and the clock it times: the file read whole, the sound
// output that plays it from memory, and the player's music clock over that output.
class DemoMusic {
  public:
    explicit DemoMusic(std::string musicFileName);

    // In the order the run calls them.
    // Reads the music file whole (platform::readMusicFile); a file that cannot be read counts
    // as missing, and startSound says why.
    void readMusicFile();
    // Opens the sound output (the default device, else the silent one, saying so in one line
    // on stderr) and creates the music stream. Null on success, else the message to show,
    // after a line on stderr that names the file and why it cannot be played.
    const char* startSound();
    // Starts the output, puts the music at `start` seconds (the start offset unless the
    // person asked for another moment), plays it and aligns the clock with it.
    void startPlayback(double start = startOffset);
    // Aligns the clock once with the music's play position (plus `offset` seconds).
    void syncClockToMusic(float offset) { clock.syncClockToMusic(offset); }
    // What the clock counts between the sound and the picture, in one line: the output's
    // latency, where that figure comes from, the person's own delay when there is one, and
    // the clock against the system's monotonic clock (to set beside a recording of the sound).
    std::string describeLatency();
    // Prints on stderr each time the clock aligns with the music, why and describeLatency().
    void reportAlignments();
    // The music's level in the mix, 0..1; kept for a stream made later.
    void setVolume(double gain);
    // Stops all sound and releases the stream; the music bytes may go afterwards.
    void stopSound();

    // The moment the piece is at: the clock's time, or where it was paused.
    double demoTime() { return clock.demoTime(); }
    bool isPaused() const { return clock.isPaused(); }
    // Stops music and clock where they are.
    void pause() { clock.pause(); }
    // Goes on from where pause() stopped.
    void resume() { clock.resume(); }
    // Puts music and clock at `t` seconds; a paused piece stays paused there.
    void seek(double t) { clock.seek(t); }

    MusicClock& musicClock() { return clock; }
    DemoClock& demoClock() { return clock.demoClock(); }
    // For measuring only: frames read the clock, never the sound.
    double musicPosition() const { return sound.position(musicStream); }
    const platform::SoundSystem& soundSystem() const { return sound; }
    bool hasMusic() const { return !musicBytes.empty(); }
    std::int32_t musicFileSize() const { return static_cast<std::int32_t>(musicBytes.size()); }

  private:
    // The music stream as the clock drives it.
    class StreamOutput final : public MusicOutput {
      public:
        explicit StreamOutput(DemoMusic& owner_) : owner(owner_) {}
        void setPosition(double seconds) override;
        void play() override;
        void pause() override;
        double position() const override;
        double length() const override;
        // A lost server is also told on stderr, in one line.
        OutputChange takeChange() override;

      private:
        DemoMusic& owner;
    };

    std::string musicFileName;
    std::vector<std::uint8_t> musicBytes;
    std::string musicError;  // why the file was not read
    // After the music bytes: the stream reads from them until the sound system is gone.
    platform::SoundSystem sound;
    platform::SoundSystem::Stream musicStream = 0;
    double volume = 1.0;
    StreamOutput output{*this};
    MusicClock clock;
};

}  // namespace quorvane
