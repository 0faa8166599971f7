#include "player/MusicClock.h"

namespace quorvane {

MusicClock::MusicClock(MusicOutput& music_, TickSource ticks) : music(music_), clock(ticks) {}

void MusicClock::startPlayback(double start) {
    music.setPosition(static_cast<float>(start));
    music.play();
    syncClockToMusic(0.0f);
    paused = false;
}

void MusicClock::syncClockToMusic(float offset) {
    const float seconds = static_cast<float>(music.position());
    clock.alignTo(static_cast<double>(seconds) + static_cast<double>(offset));
}

double MusicClock::demoTime() { return paused ? pausedAt : clock.readTime(); }

void MusicClock::pause() {
    if (paused) return;
    pausedAt = clock.readTime();
    music.pause();
    paused = true;
}

void MusicClock::resume() {
    if (!paused) return;
    paused = false;
    seek(pausedAt);
}

void MusicClock::seek(double t) {
    if (paused) {
        pausedAt = t;
        return;
    }
    // The music goes to t; the clock follows it there, unless the music is shorter.
    music.pause();
    music.setPosition(t);
    music.play();
    clock.alignTo(t);
}

}  // namespace quorvane
