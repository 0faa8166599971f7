#pragma once

// Mastering: loudness measured the broadcast way (K-weighted, gated, in LUFS), true peaks estimated
// by 4x oversampling, and a look-ahead limiter that brings the mix to a loudness target without
// crossing a peak ceiling.

#include "Dsp.h"

namespace quorvane::music {

// Integrated loudness in LUFS; -70 or lower for silence.
double integratedLoudness(const Stereo& audio);

// The highest true peak in dBTP (4x oversampled).
double truePeakDb(const Stereo& audio);

struct MasterResult {
    double loudness;      // LUFS after mastering
    double truePeak;      // dBTP after mastering
    double maxReduction;  // deepest limiter gain reduction in dB
};

// Scales and limits `audio` in place to `targetLufs` with true peaks at most `ceilingDbtp`.
MasterResult master(Stereo& audio, double targetLufs, double ceilingDbtp);

}  // namespace quorvane::music
