#pragma once

// The demo clock aligned to the music, with pause and seek: the piece's time as both front ends
// keep it. Frames read the clock, never the sound.

#include <functional>
#include <utility>

#include "player/DemoClock.h"

namespace quorvane {

// What the clock needs of the sound: a music stream it can place, play, stop and ask about.
class MusicOutput {
  public:
    virtual ~MusicOutput() = default;
    virtual void setPosition(double seconds) = 0;
    virtual void play() = 0;
    // Stops the music where it is; play() goes on from there.
    virtual void pause() = 0;
    // The play position in seconds: what has been heard.
    virtual double position() const = 0;
    // How long the music lasts, in seconds: past that it is silent, and nothing falls behind.
    virtual double length() const = 0;
};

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

    // The moment the piece is at: the clock's time, or where it was paused. After a start or a
    // seek the clock follows what is heard, so it lies behind the target by the output's
    // latency at first: the picture holds at the target until the clock gets there.
    double demoTime();
    bool isPaused() const { return paused; }
    // Stops music and clock where they are.
    void pause();
    // Goes on from where pause() stopped.
    void resume();
    // Puts music and clock at `t` seconds; a paused piece stays paused there.
    void seek(double t);
    // Called by a front end at each frame. Should the sound have fallen more than
    // `behindLimit` behind the picture (a starved output ran its queue dry, a device lost
    // time), it is placed again at the picture's moment, which holds until that is heard: the
    // clock, aligned once, would otherwise run ahead of the ear for the rest of the piece. The
    // sound is asked at most every `checkEvery` seconds.
    void keepInStep();
    static constexpr double behindLimit = 0.03;
    static constexpr double checkEvery = 0.5;

    DemoClock& demoClock() { return clock; }
    // Called after each alignment with what is heard (the start, a seek, a resume), for a
    // front end that reports it.
    void setAlignedListener(std::function<void()> listener) { aligned = std::move(listener); }

  private:
    MusicOutput& music;
    DemoClock clock;
    bool paused = false;
    double pausedAt = 0.0;
    double audioDelay = 0.0;
    double holdAt = 0.0;
    double nextCheck = 0.0;
    std::function<void()> aligned;

    // Plays the music from `t` and aligns the clock with what is heard, the picture held at t.
    void playFrom(double t);
};

}  // namespace quorvane
