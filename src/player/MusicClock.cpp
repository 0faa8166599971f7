#include "player/MusicClock.h"

#include <algorithm>

namespace quorvane {

MusicClock::MusicClock(MusicOutput& music_, TickSource ticks) : music(music_), clock(ticks) {}

void MusicClock::startPlayback(double start) {
    playFrom(static_cast<float>(start));
    paused = false;
}

void MusicClock::playFrom(double t) {
    music.setPosition(t);
    music.play();
    // In double: a seek lands on its frame exactly, late in the piece too. Past the music's
    // end there is nothing to hear: the picture goes on from t.
    if (t < music.length()) {
        clock.alignTo(music.position() + audioDelay);
    } else {
        clock.alignTo(t);
    }
    holdAt = t;
    nextCheck = t + checkEvery;
    if (aligned) aligned();
}

void MusicClock::syncClockToMusic(float offset) {
    const float seconds = static_cast<float>(music.position());
    clock.alignTo(static_cast<double>(seconds) + static_cast<double>(offset));
}

double MusicClock::demoTime() {
    if (paused) return pausedAt;
    return std::max(clock.readTime(), holdAt);
}

void MusicClock::pause() {
    if (paused) return;
    pausedAt = demoTime();
    music.pause();
    paused = true;
}

void MusicClock::resume() {
    if (!paused) return;
    paused = false;
    seek(pausedAt);
}

void MusicClock::keepInStep() {
    if (paused) return;
    const double now = clock.readTime();
    if (now < nextCheck) return;
    nextCheck = now + checkEvery;
    const double sound = now - audioDelay;
    if (sound < music.length() && sound - music.position() > behindLimit) seek(now);
}

void MusicClock::seek(double t) {
    if (paused) {
        pausedAt = t;
        return;
    }
    // The music goes to t; the clock follows what is heard of it.
    music.pause();
    playFrom(t);
}

}  // namespace quorvane
