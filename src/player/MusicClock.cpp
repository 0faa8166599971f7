#include "player/MusicClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace quorvane {

std::string alignmentReason(const Alignment& alignment) {
    switch (alignment.reason) {
        case AlignReason::start:
            return "start";
        case AlignReason::seek:
            return "seek";
        case AlignReason::resume:
            return "resume";
        case AlignReason::settled:
            return "latency settled";
        case AlignReason::soundAhead:
        case AlignReason::soundBehind: {
            char text[48];
            std::snprintf(text, sizeof text, "sound %.1f ms %s", std::abs(alignment.drift) * 1000.0,
                          alignment.reason == AlignReason::soundAhead ? "ahead" : "behind");
            return text;
        }
        case AlignReason::moved:
            return "stream moved";
        case AlignReason::lost:
            return "sound server lost";
    }
    return "";
}

MusicClock::MusicClock(MusicOutput& music_, TickSource ticks) : music(music_), clock(ticks) {}

void MusicClock::startPlayback(double start) {
    playFrom(static_cast<float>(start), AlignReason::start);
    paused = false;
}

void MusicClock::playFrom(double t, AlignReason reason) {
    music.setPosition(t);
    music.play();
    // In double: a seek lands on its frame exactly, late in the piece too. Past the music's
    // end there is nothing to hear: the picture goes on from t.
    const bool heard = t < music.length();
    if (heard) {
        clock.alignTo(music.position() + audioDelay);
    } else {
        clock.alignTo(t);
    }
    holdAt = t;
    lastCause = reason;
    settling = false;
    if (heard) startSettling();
    nextCheck = clock.readTime() + checkEvery;
    report({reason});
}

void MusicClock::syncClockToMusic(float offset) {
    const float seconds = static_cast<float>(music.position());
    clock.alignTo(static_cast<double>(seconds) + static_cast<double>(offset));
}

void MusicClock::alignAgain() {
    if (paused || clock.readTime() - audioDelay >= music.length()) return;
    shiftClock(soundAhead(), {lastCause});
    startSettling();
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
    settling = false;
}

void MusicClock::resume() {
    if (!paused) return;
    paused = false;
    music.pause();
    playFrom(pausedAt, AlignReason::resume);
}

void MusicClock::seek(double t) {
    if (paused) {
        pausedAt = t;
        return;
    }
    // The music goes to t; the clock follows what is heard of it.
    music.pause();
    playFrom(t, AlignReason::seek);
}

double MusicClock::soundAhead() {
    // The sound first: the clock is read right after the report it is set beside.
    const double heard = music.position() + audioDelay;
    return heard - clock.readTime();
}

void MusicClock::shiftClock(double seconds, const Alignment& why) {
    const double shown = demoTime();
    clock.alignTo(clock.readTime() + seconds);
    if (seconds < 0.0) holdAt = std::max(holdAt, shown);
    report(why);
}

void MusicClock::startSettling() {
    settling = true;
    settleSince = clock.readTime();
    nextSample = settleSince + settleEvery;
    offsets.clear();
    driftsSeen = 0;
}

void MusicClock::settle() {
    const double now = clock.readTime();
    nextSample = now + settleEvery;
    offsets.push_back(soundAhead());
    const bool tooLong = now - settleSince >= settleLongest;
    if (offsets.size() < static_cast<std::size_t>(settleSamples) && !tooLong) return;
    const auto first = offsets.end() - std::min<std::ptrdiff_t>(settleSamples, std::ssize(offsets));
    const auto [low, high] = std::minmax_element(first, offsets.end());
    if (*high - *low > settleTolerance && !tooLong) return;
    const double mean =
        std::accumulate(first, offsets.end(), 0.0) / static_cast<double>(offsets.end() - first);
    settling = false;
    shiftClock(mean, {AlignReason::settled});
    nextCheck = clock.readTime() + checkEvery;
}

void MusicClock::keepInStep() {
    if (paused) return;
    switch (music.takeChange()) {
        case OutputChange::none:
            break;
        case OutputChange::moved:
            lastCause = AlignReason::moved;
            alignAgain();
            return;
        case OutputChange::lost: {
            // Nothing is heard any more: the piece goes on from the moment it shows, and the
            // music, silent, keeps time with it on the wall clock.
            const double t = demoTime();
            clock.alignTo(t);
            holdAt = t;
            music.setPosition(t - audioDelay);
            music.play();
            settling = false;
            nextCheck = t + checkEvery;
            report({AlignReason::lost});
            return;
        }
    }
    const double now = clock.readTime();
    // Past the music's end there is nothing to hear, and nothing to keep in step with.
    if (now - audioDelay >= music.length()) return;
    if (settling) {
        if (now >= nextSample) settle();
        return;
    }
    if (now < nextCheck) return;
    nextCheck = now + checkEvery;
    const double ahead = soundAhead();
    if (std::abs(ahead) <= driftLimit) {
        driftsSeen = 0;
        return;
    }
    // One report alone may be a stale one; two in a row are the sound.
    if (++driftsSeen < 2) return;
    driftsSeen = 0;
    shiftClock(ahead, {ahead > 0.0 ? AlignReason::soundAhead : AlignReason::soundBehind, ahead});
}

}  // namespace quorvane
