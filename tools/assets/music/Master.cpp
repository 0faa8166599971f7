/*
 * Measures loudness and oversampled peaks, and scales a mix to a loudness target through a
 * limiter. The master function takes the peak envelope once from the untouched mix, then
 * alternates between computing limiter gains and measuring the loudness they would give. The audio
 * stays unchanged during that search and is multiplied only at the end. The reported figures are
 * then measured on the finished samples.
 */
#include "Master.h"

#include <array>

namespace quorvane::music {

namespace {

// Second-order filter with its history in z1 and z2. Each stage of each channel needs its own
// copy, fed in sample order, because sharing one would mix the histories.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double process(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages (a high shelf for the head, a high pass), designed for our rate.
std::array<Biquad, 2> loudnessWeighting() {
    const double rate = sampleRate;
    double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(pi * f0 / rate);
    double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    // The order is b0, b1, b2, a1, a2, all divided by a0 so that process needs no division; z1 and
    // z2 start at zero.
    Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                 (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                 (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(pi * f0 / rate);
    a0 = 1.0 + k / q + k * k;
    // The numerator stays at 1, -2, 1 without division by a0, as in the BS.1770 filter.
    // Normalising it would shift every loudness reading slightly.
    Biquad highPass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    return {shelf, highPass};
}

// Loudness of audio scaled per sample by `gain` (empty = 1).
double gatedLoudness(const Stereo& audio, const std::vector<float>& gain, double scale) {
    const std::size_t step = sampleRate / 10;  // 100 ms; blocks are four steps (400 ms)
    std::vector<double> stepPower;
    auto filtersL = loudnessWeighting(), filtersR = loudnessWeighting();
    double sum = 0.0;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        double g = scale * (gain.empty() ? 1.0 : gain[i]);
        double l = filtersL[1].process(filtersL[0].process(audio.l[i] * g));
        double r = filtersR[1].process(filtersR[0].process(audio.r[i] * g));
        sum += l * l + r * r;
        // Only full steps are stored; a remainder shorter than 100 ms at the end is ignored.
        if ((i + 1) % step == 0) {
            stepPower.push_back(sum / step);
            sum = 0.0;
        }
    }
    std::vector<double> blocks;
    // Each block shares three steps with the one before, a 75% overlap. Audio shorter than 400 ms
    // yields no block and ends up as -70.
    for (std::size_t i = 3; i < stepPower.size(); ++i)
        blocks.push_back(0.25 *
                         (stepPower[i] + stepPower[i - 1] + stepPower[i - 2] + stepPower[i - 3]));
    auto lufs = [](double power) { return -0.691 + 10.0 * std::log10(std::max(power, 1e-20)); };
    // Averages power rather than decibels, and returns 0 when no block passes the gate.
    auto meanAbove = [&](double gate) {
        double total = 0.0;
        std::size_t count = 0;
        for (double b : blocks) {
            if (lufs(b) > gate) {
                total += b;
                ++count;
            }
        }
        return count ? total / count : 0.0;
    };
    double absolute = meanAbove(-70.0);
    if (absolute <= 0.0) return -70.0;
    // The second gate lies 10 below the mean of the first pass: a mean of -20 drops blocks at or
    // below -30, so quiet passages do not pull the result down. The loudest block always passes,
    // so this mean is never empty.
    double relative = meanAbove(lufs(absolute) - 10.0);
    return lufs(relative);
}

// Interpolation filters for the three points between two samples (windowed sinc, 16 taps).
constexpr int taps = 16;
using Phases = std::array<std::array<double, taps>, 3>;
Phases interpolationPhases() {
    Phases p{};
    for (int k = 0; k < 3; ++k) {
        double frac = (k + 1) / 4.0;
        for (int j = 0; j < taps; ++j) {
            // Tap 7 is the sample itself and tap 8 the next one. u stays within 7.75 either way,
            // inside the window's half width of 8.5, so no tap is wasted on a zero.
            double u = (j - taps / 2 + 1) - frac;
            double sinc = std::abs(u) < 1e-12 ? 1.0 : std::sin(pi * u) / (pi * u);
            double window = 0.5 * (1.0 + std::cos(pi * u / (taps / 2 + 0.5)));
            p[k][j] = sinc * window;
        }
    }
    return p;
}

// Per sample: the largest absolute value on either channel at the sample or in the gap after it.
std::vector<float> peakEnvelope(const Stereo& audio) {
    static const Phases phases = interpolationPhases();
    const std::size_t n = audio.frames();
    std::vector<float> env(n, 0.0f);
    for (const std::vector<float>* channel : {&audio.l, &audio.r}) {
        const std::vector<float>& x = *channel;
        for (std::size_t i = 0; i < n; ++i) {
            double peak = std::abs(x[i]);
            for (const auto& h : phases) {
                double v = 0.0;
                for (int j = 0; j < taps; ++j) {
                    // Signed arithmetic is needed because the first samples reach back as far as
                    // index -7. Neighbours outside the audio count as silence.
                    long idx = static_cast<long>(i) + j - taps / 2 + 1;
                    if (idx >= 0 && idx < static_cast<long>(n)) v += x[idx] * h[j];
                }
                peak = std::max(peak, std::abs(v));
            }
            env[i] = std::max(env[i], static_cast<float>(peak));
        }
    }
    return env;
}

// Gain per sample that keeps scale * gain * peak under the ceiling: it bends down a little ahead
// of each peak (smooth attack) and recovers slowly after it.
std::vector<float> limiterGain(const std::vector<float>& peaks, double scale, double ceiling) {
    const std::size_t n = peaks.size();
    std::vector<float> gain(n);
    for (std::size_t i = 0; i < n; ++i) {
        double p = peaks[i] * scale;
        // The gain that just meets the ceiling: a scaled peak of 1.2 under a ceiling of 0.9 gives
        // 0.75.
        gain[i] = p > ceiling ? static_cast<float>(ceiling / p) : 1.0f;
    }
    const double attack = std::exp(-1.0 / (0.002 * sampleRate));
    const double release = std::exp(-1.0 / (0.15 * sampleRate));
    // Running backwards spreads each dip to earlier samples, which is the look-ahead. A gain of
    // 0.5 becomes about 0.82 at 2 ms before the peak. Taking the minimum here and in the forward
    // pass means neither can raise a gain above what its peak allows.
    for (std::size_t i = n - 1; i-- > 0;)
        gain[i] = std::min(gain[i], static_cast<float>(1.0 - (1.0 - gain[i + 1]) * attack));
    for (std::size_t i = 1; i < n; ++i)
        gain[i] = std::min(gain[i], static_cast<float>(1.0 - (1.0 - gain[i - 1]) * release));
    return gain;
}

}  // namespace

double integratedLoudness(const Stereo& audio) { return gatedLoudness(audio, {}, 1.0); }

double truePeakDb(const Stereo& audio) {
    float peak = 0.0f;
    for (float p : peakEnvelope(audio)) peak = std::max(peak, p);
    return 20.0 * std::log10(std::max(peak, 1e-10f));
}

MasterResult master(Stereo& audio, double targetLufs, double ceilingDbtp) {
    // Peaks grow in proportion to the scale, so this one costly measurement serves every round.
    const std::vector<float> peaks = peakEnvelope(audio);
    const double ceiling = std::pow(10.0, ceilingDbtp / 20.0);
    double scale = std::pow(10.0, (targetLufs - integratedLoudness(audio)) / 20.0);
    std::vector<float> gain;
    // Limiting takes a little loudness away; a few rounds settle the scale.
    for (int round = 0; round < 4; ++round) {
        gain = limiterGain(peaks, scale, ceiling);
        double measured = gatedLoudness(audio, gain, scale);
        scale *= std::pow(10.0, (targetLufs - measured) / 20.0);
    }
    // The last round changed the scale after its gains were computed, so they must be computed
    // again or peaks could pass the ceiling.
    gain = limiterGain(peaks, scale, ceiling);
    float deepest = 1.0f;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        const float g = static_cast<float>(scale) * gain[i];
        audio.l[i] *= g;
        audio.r[i] *= g;
        deepest = std::min(deepest, gain[i]);
    }
    // The reduction covers the limiter alone, without the overall scale: a deepest gain of 0.5
    // reads as about 6 dB.
    return {integratedLoudness(audio), truePeakDb(audio), -20.0 * std::log10(deepest)};
}

}  // namespace quorvane::music
