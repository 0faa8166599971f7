#pragma once

// The arrangement of the soundtrack: 120 beats per minute in 4/4 (a bar lasts 2 s), in A minor,
// with sections that follow the picture. renderScore plays every voice into one stereo mix
// (before mastering).

#include "Dsp.h"

namespace quorvane::music {

constexpr double trackSeconds = 141.0;  // the music ends at 140 s; then a short tail

struct ScoreOptions {
    double seconds = trackSeconds;  // render only the first `seconds`
    int threads = 2;
};

Stereo renderScore(const ScoreOptions& options);

}  // namespace quorvane::music
