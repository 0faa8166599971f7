#pragma once

// The demo clock aligned to the music, with pause and seek: the piece's time as both front ends
// keep it. Frames read the clock, never the sound.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "player/DemoClock.h"

namespace quorvane {

// What happened to a sound output since it was last asked.
enum class OutputChange {
    none,
    // The stream went to another device (headphones plugged in, a Bluetooth device took
    // over): what is heard may now lie elsewhere, and its latency take a while to settle.
    moved,
    // The sound server went away: the music plays on silently, on the wall clock from where
    // it is placed next.
    lost,
};

// What the clock needs of the sound: a music stream it can place, play, stop and ask about.
class MusicOutput {
  public:
    virtual ~MusicOutput() = default;
    virtual void setPosition(double seconds) = 0;
    virtual void play() = 0;
    // Stops the music where it is; play() goes on from there.
    virtual void pause() = 0;
    // The play position in seconds: what has been heard, by the output's latency as reported
    // now.
    virtual double position() const = 0;
    // How long the music lasts, in seconds: past that it is silent, and nothing falls behind.
    virtual double length() const = 0;
    // What happened to the output since the last call; each change is told once.
    virtual OutputChange takeChange() { return OutputChange::none; }
};

// Why the clock was aligned with what is heard.
enum class AlignReason { start, seek, resume, settled, soundAhead, soundBehind, moved, lost };

struct Alignment {
    AlignReason reason = AlignReason::start;
    // For a drift: how far the sound was ahead of the clock (behind when negative), seconds.
    double drift = 0.0;
};

// Why an alignment was made, in a few words ("latency settled", "sound 34.2 ms ahead").
std::string alignmentReason(const Alignment& alignment);

// The piece's time follows what is heard, not the other way round: when the two part, the
// picture jumps or holds for the difference while the music plays on unbroken. A skipped or
// held frame is far less noticed than a skip, a repeat or a gap in the music (the choice media
// players make too), and the music is never placed again while it plays well.
class MusicClock {
  public:
    MusicClock(MusicOutput& music, TickSource ticks);

    // How much later than the picture the sound should be heard, in seconds (a person's
    // setting: positive when the sound should come later). It takes effect at the next
    // alignment: the start, a seek or a resume.
    void setAudioDelay(double seconds) { audioDelay = seconds; }
    double getAudioDelay() const { return audioDelay; }

    // Puts the music at `start` seconds, plays it and aligns the clock with it.
    void startPlayback(double start);
    // Aligns the clock once with the music's heard position (plus `offset` seconds).
    void syncClockToMusic(float offset);
    // Aligns the clock with what is heard once more, for the reason of the last start, seek
    // or resume, and watches the figure settle from there: for an output that starts late.
    void alignAgain();

    // The moment the piece is at: the clock's time, or where it was paused. After a start or a
    // seek the clock follows what is heard, so it lies behind the target by the output's
    // latency at first: the picture holds at the target until the clock gets there. The
    // picture never goes back while it plays: when the clock is set back it holds too.
    double demoTime();
    bool isPaused() const { return paused; }
    // Stops music and clock where they are.
    void pause();
    // Goes on from where pause() stopped.
    void resume();
    // Puts music and clock at `t` seconds; a paused piece stays paused there.
    void seek(double t);
    // Called by a front end at each frame: keeps the clock with what is heard.
    // - After an alignment for a start, a seek, a resume or a moved stream, the first report
    //   of the output's latency is not trusted alone: the heard position is sampled every
    //   `settleEvery` seconds, and once `settleSamples` of them in a row agree within
    //   `settleTolerance` (or `settleLongest` has passed) the clock is aligned with their
    //   mean.
    // - From then on the heard position is compared with the clock every `checkEvery`
    //   seconds; when they differ by more than `driftLimit` either way at two checks in a row
    //   the clock is aligned with the sound (a sink that lowered its latency, a queue run dry).
    // - A moved stream is aligned at once and settled again; a lost server leaves the clock
    //   where it is and the music runs on the wall clock from the picture's moment.
    void keepInStep();
    static constexpr double checkEvery = 0.25;
    static constexpr double driftLimit = 0.02;
    static constexpr double settleEvery = 0.05;
    static constexpr int settleSamples = 5;
    // Wider than a PipeWire graph's period (its reports move in steps of one).
    static constexpr double settleTolerance = 0.012;
    static constexpr double settleLongest = 3.0;

    DemoClock& demoClock() { return clock; }
    // Called after each alignment with what is heard, with why, for a front end that reports
    // it.
    void setAlignedListener(std::function<void(const Alignment&)> listener) {
        aligned = std::move(listener);
    }

  private:
    MusicOutput& music;
    DemoClock clock;
    bool paused = false;
    double pausedAt = 0.0;
    double audioDelay = 0.0;
    double holdAt = 0.0;
    double nextCheck = 0.0;
    int driftsSeen = 0;
    AlignReason lastCause = AlignReason::start;
    // The heard position less the clock, sampled while the latency settles.
    bool settling = false;
    double settleSince = 0.0;
    double nextSample = 0.0;
    std::vector<double> offsets;
    std::function<void(const Alignment&)> aligned;

    // Plays the music from `t` and aligns the clock with what is heard, the picture held at t.
    void playFrom(double t, AlignReason reason);
    // How far the sound is ahead of the clock now, in seconds (behind when negative).
    double soundAhead();
    // Moves the clock by `seconds`, the picture held where it is when that is back.
    void shiftClock(double seconds, const Alignment& why);
    void startSettling();
    void settle();
    void report(const Alignment& why) {
        if (aligned) aligned(why);
    }
};

}  // namespace quorvane
