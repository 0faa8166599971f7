#pragma once

// Small signal-processing pieces the soundtrack is built from: oscillators, noise, envelopes,
// filters, a ping-pong delay and a reverb. Everything is sample-exact and seeded, so the same
// program renders the same samples on every run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace quorvane::music {

constexpr int sampleRate = 44100;
constexpr double pi = std::numbers::pi;

inline double noteFrequency(double midiNote) { return 440.0 * std::exp2((midiNote - 69.0) / 12.0); }

inline float dbToGain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// xorshift32: cheap, seeded white noise.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t nextInt() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [-1, 1).
    float next() { return static_cast<float>(nextInt()) * (2.0f / 4294967296.0f) - 1.0f; }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(nextInt()) / 4294967296.0; }

  private:
    std::uint32_t state;
};

// Band-limited step correction for the saw and pulse oscillators.
inline double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

class Oscillator {
  public:
    explicit Oscillator(double startPhase = 0.0) : phase(startPhase - std::floor(startPhase)) {}

    double saw(double frequency) {
        double dt = frequency / sampleRate;
        double v = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        advance(dt);
        return v;
    }
    double pulse(double frequency, double width = 0.5) {
        double dt = frequency / sampleRate;
        double v = phase < width ? 1.0 : -1.0;
        v += polyBlep(phase, dt);
        double shifted = phase - width + (phase < width ? 1.0 : 0.0);
        v -= polyBlep(shifted, dt);
        advance(dt);
        return v;
    }
    double sine(double frequency) {
        double v = std::sin(2.0 * pi * phase);
        advance(frequency / sampleRate);
        return v;
    }

  private:
    void advance(double dt) {
        phase += dt;
        if (phase >= 1.0) phase -= std::floor(phase);
    }
    double phase;
};

// Topology-preserving state-variable filter: stable under fast cutoff sweeps.
class Svf {
  public:
    struct Out {
        float low, band, high;
    };
    void setup(double cutoff, double q) {
        cutoff = std::clamp(cutoff, 10.0, sampleRate * 0.45);
        double g = std::tan(pi * cutoff / sampleRate);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    Out process(float in) {
        double v3 = in - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return {static_cast<float>(v2), static_cast<float>(v1),
                static_cast<float>(in - k * v1 - v2)};
    }
    float low(float in) { return process(in).low; }
    float band(float in) { return process(in).band; }
    float high(float in) { return process(in).high; }

  private:
    double k = 1.4142, a1 = 0, a2 = 0, a3 = 0, ic1 = 0, ic2 = 0;
};

class OnePoleLowpass {
  public:
    void setCutoff(double hz) { a = 1.0 - std::exp(-2.0 * pi * hz / sampleRate); }
    float process(float in) {
        z += a * (in - z);
        return static_cast<float>(z);
    }

  private:
    double a = 1.0, z = 0.0;
};

// A value that changes over time: straight segments between points, or segments straight in the
// logarithm (for frequencies, so a sweep sounds even). Before the first point the first value
// holds, after the last the last one.
class Curve {
  public:
    Curve() = default;
    Curve(std::vector<std::pair<double, double>> pts, bool logarithmic = false)
        : points(std::move(pts)), logScale(logarithmic) {}

    double operator()(double t) const {
        if (points.empty()) return 0.0;
        if (t <= points.front().first) return points.front().second;
        if (t >= points.back().first) return points.back().second;
        auto it = std::upper_bound(points.begin(), points.end(), t,
                                   [](double v, const auto& p) { return v < p.first; });
        const auto& b = *it;
        const auto& a = *(it - 1);
        double f = (t - a.first) / (b.first - a.first);
        if (logScale)
            return std::exp(std::log(a.second) + f * (std::log(b.second) - std::log(a.second)));
        return a.second + f * (b.second - a.second);
    }

  private:
    std::vector<std::pair<double, double>> points;
    bool logScale = false;
};

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(std::size_t frames = 0) : l(frames, 0.0f), r(frames, 0.0f) {}
    std::size_t frames() const { return l.size(); }
    void add(std::size_t i, float left, float right) {
        if (i < l.size()) {
            l[i] += left;
            r[i] += right;
        }
    }
    void mixIn(const Stereo& other, float gain) {
        for (std::size_t i = 0; i < std::min(frames(), other.frames()); ++i) {
            l[i] += other.l[i] * gain;
            r[i] += other.r[i] * gain;
        }
    }
};

// Equal-power pan, -1 = left, +1 = right.
inline std::pair<float, float> panGains(double pan) {
    double a = (std::clamp(pan, -1.0, 1.0) + 1.0) * 0.25 * pi;
    return {static_cast<float>(std::cos(a) * std::numbers::sqrt2),
            static_cast<float>(std::sin(a) * std::numbers::sqrt2)};
}

// Stereo echo whose repeats alternate between the sides and darken as they fade.
void pingPongDelay(const Stereo& in, Stereo& out, double delaySeconds, float feedback,
                   double dampHz);

// Dense stereo room: parallel damped combs into series allpasses, after a short pre-delay.
void reverb(const Stereo& in, Stereo& out, float roomSize, float damping, double preDelaySeconds);

}  // namespace quorvane::music
