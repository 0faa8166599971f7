#pragma once

// The voices of the soundtrack. Each call renders one hit or note into a track buffer, adding to
// what is there; times are in seconds from the start of the track.

#include <vector>

#include "Dsp.h"

namespace quorvane::music {

using Mono = std::vector<float>;

void kick(Mono& out, double time, float velocity);
void snare(Stereo& out, double time, float velocity, Noise& noise);
void clap(Stereo& out, double time, float velocity, Noise& noise);
// `decay` in seconds: short for a closed hat, long for an open one.
void hat(Stereo& out, double time, float velocity, double decay, double pan, Noise& noise);
void crash(Stereo& out, double time, float velocity, Noise& noise);
// Noise swept upwards from `start` to `end`, growing louder, cut at `end`.
void riser(Stereo& out, double start, double end, float velocity, Noise& noise);
// A low falling thump that marks a new section.
void boom(Mono& out, double time, float velocity);

void bassNote(Mono& out, double time, double length, int note, float velocity, double cutoff,
              double envelopeOctaves);
// Slow, wide chord of detuned saws.
void padChord(Stereo& out, double time, double length, const std::vector<int>& notes,
              float velocity, Noise& noise);
// Short bright note for the arpeggio; `cutoff` is where its filter settles.
void pluck(Stereo& out, double time, int note, float velocity, double cutoff, double pan);
// Singing lead that glides from `fromNote` (same as `note` for no glide).
void leadNote(Mono& out, double time, double length, int note, int fromNote, float velocity,
              double cutoff);

}  // namespace quorvane::music
