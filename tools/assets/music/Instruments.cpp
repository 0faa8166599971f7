/*
 * Synthesises the drums, bass, pads and melodic voices one sample at a time and adds them to the
 * caller's buffer. A call turns its time in seconds into a first sample and a count, sets up its
 * own filters and its oscillators or running phase, then loops until the voice ends or the buffer
 * does, so a voice past the end is cut off and nothing is written outside. No pitch or filter
 * state survives between calls. The exception is the Noise passed by reference: it moves on with
 * every draw, so the order of calls changes how noisy voices come out.
 */
#include "Instruments.h"

#include <array>

namespace quorvane::music {

namespace {

// A time before the start clamps to sample 0, so a hit at -0.01 s is moved to the start and played
// whole, not trimmed.
std::size_t sampleAt(double time) {
    return static_cast<std::size_t>(std::max(0L, std::lround(time * sampleRate)));
}

// Expects zero or more seconds: the result is unsigned, so a negative length would become a huge
// count and only the end of the buffer would stop the voice.
std::size_t samplesFor(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * sampleRate));
}

// Brings a voice to zero over its last 40 ms so that cutting it off never clicks.
double endFade(double t, double length) { return std::clamp((length - t) / 0.04, 0.0, 1.0); }

// Six square waves at clashing ratios: the metallic body of hats and cymbals.
class Metal {
  public:
    // The starting values run from 0 to 0.65 in steps of 0.13, so the six waves do not begin
    // alike.
    Metal() {
        for (std::size_t i = 0; i < oscs.size(); ++i) oscs[i] = Oscillator(0.13 * i);
    }
    // Must be called once per output sample, since each call advances all six waves. Dividing by
    // six keeps the sum within the range of a single wave. With a base of 420 the highest wave
    // runs at 420 * 2.6637, about 1119 Hz.
    float next(double base) {
        static constexpr std::array<double, 6> ratios{1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637};
        double v = 0.0;
        for (std::size_t i = 0; i < oscs.size(); ++i) v += oscs[i].pulse(base * ratios[i]);
        return static_cast<float>(v / 6.0);
    }

  private:
    std::array<Oscillator, 6> oscs;
};

}  // namespace

void kick(Mono& out, double time, float velocity) {
    const std::size_t start = sampleAt(time), length = samplesFor(0.5);
    double phase = 0.0;
    Svf clickFilter;
    clickFilter.setup(3000.0, 0.8);
    // The fixed seed gives every kick the same click and leaves the shared noise stream of the
    // other drums untouched.
    Noise click(0x51CE);
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double freq = 46.0 + 120.0 * std::exp(-t / 0.03) + 300.0 * std::exp(-t / 0.0025);
        // Phase is summed in cycles because the pitch keeps moving; sin(2 * pi * freq * t) would
        // jump to wrong pitches as freq falls. It starts at 46 + 120 + 300 = 466 Hz and settles
        // near 46 Hz.
        phase += freq / sampleRate;
        double body = std::sin(2.0 * pi * phase) * std::exp(-t / 0.24) * std::min(1.0, t / 0.001);
        // Holds at 1 until 0.42 s and reaches 0 at 0.5 s, where the loop stops. The click needs no
        // such fade, having died out long before.
        double tail = 1.0 - std::clamp((t - 0.42) / 0.08, 0.0, 1.0);
        double snap = clickFilter.band(click.next()) * std::exp(-t / 0.004) * 0.6;
        // Dividing by tanh(1.8) maps a full body of 1 back to 1 while lifting quieter parts: 0.5
        // becomes about 0.76.
        double v = std::tanh(1.8 * body) / std::tanh(1.8) * tail + snap;
        out[start + i] += static_cast<float>(v * velocity);
    }
}

void snare(Stereo& out, double time, float velocity, Noise& noise) {
    const std::size_t start = sampleAt(time), length = samplesFor(0.45);
    Oscillator low(0.0), high(0.25);
    Svf band, air;
    band.setup(3200.0, 0.9);
    air.setup(7000.0, 0.7);
    for (std::size_t i = 0; i < length && start + i < out.frames(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double tone = low.sine(180.0 + 40.0 * std::exp(-t / 0.01)) * std::exp(-t / 0.07) * 0.55 +
                      high.sine(330.0) * std::exp(-t / 0.04) * 0.25;
        // One draw feeds both filters, and both channels get the same result, so the snare sits in
        // the centre and uses one noise value per sample.
        float n = noise.next();
        double rattle = (band.band(n) * 1.2 + air.high(n) * 0.5) * std::exp(-t / 0.14);
        double v = (tone + rattle) * velocity * std::min(1.0, t / 0.0007) * endFade(t, 0.45);
        out.add(start + i, static_cast<float>(v), static_cast<float>(v));
    }
}

void clap(Stereo& out, double time, float velocity, Noise& noise) {
    const std::size_t start = sampleAt(time), length = samplesFor(0.5);
    Svf bandL, bandR;
    bandL.setup(1300.0, 1.6);
    bandR.setup(1450.0, 1.6);
    for (std::size_t i = 0; i < length && start + i < out.frames(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        // Three quick slaps, then the tail.
        double env = 0.0;
        // Taking the largest slap instead of the sum keeps the envelope at 1 or below. When the
        // second slap starts at 11 ms the first has fallen to about 0.11, so it is heard as a
        // fresh attack.
        for (double s : {0.0, 0.011, 0.022}) {
            if (t >= s) env = std::max(env, std::exp(-(t - s) / 0.005));
        }
        if (t >= 0.031) env = std::max(env, 0.8 * std::exp(-(t - 0.031) / 0.12));
        // Separate draws for left and right make the clap wide. The left draw comes first, and
        // swapping the two would change the rendered sound.
        float l = bandL.band(noise.next()), r = bandR.band(noise.next());
        double g = env * velocity * 1.8 * endFade(t, 0.5);
        out.add(start + i, static_cast<float>(l * g), static_cast<float>(r * g));
    }
}

void hat(Stereo& out, double time, float velocity, double decay, double pan, Noise& noise) {
    // Six decay times bring the envelope down to about 0.0025, so the hat can stop without an end
    // fade. A decay of 0.035 s lasts 0.21 s.
    const std::size_t start = sampleAt(time), length = samplesFor(decay * 6.0);
    Metal metal;
    Svf high, highNoise;
    high.setup(7500.0, 0.9);
    highNoise.setup(9000.0, 0.7);
    auto [gl, gr] = panGains(pan);
    for (std::size_t i = 0; i < length && start + i < out.frames(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double env = std::exp(-t / decay) * std::min(1.0, t / 0.0005);
        double v = (high.high(metal.next(420.0)) * 0.7 + highNoise.high(noise.next()) * 0.5) * env *
                   velocity;
        out.add(start + i, static_cast<float>(v * gl), static_cast<float>(v * gr));
    }
}

void crash(Stereo& out, double time, float velocity, Noise& noise) {
    const std::size_t start = sampleAt(time), length = samplesFor(3.0);
    Metal metal;
    Svf highL, highR, bodyL, bodyR;
    highL.setup(5000.0, 0.7);
    highR.setup(5200.0, 0.7);
    bodyL.setup(3000.0, 0.7);
    bodyR.setup(3000.0, 0.7);
    for (std::size_t i = 0; i < length && start + i < out.frames(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        // After 3 s the decay alone is still at about 0.014, which would click when cut, hence the
        // end fade.
        double env = std::exp(-t / 0.7) * std::min(1.0, t / 0.001) * endFade(t, 3.0);
        float m = bodyL.high(metal.next(510.0)) * 0.3f;
        double l = (highL.high(noise.next()) + m) * env * velocity;
        double r = (highR.high(noise.next()) + bodyR.high(m)) * env * velocity;
        out.add(start + i, static_cast<float>(l), static_cast<float>(r));
    }
}

void riser(Stereo& out, double start, double end, float velocity, Noise& noise) {
    const std::size_t first = sampleAt(start), length = samplesFor(end - start);
    Svf bandL, bandR;
    for (std::size_t i = 0; i < length && first + i < out.frames(); ++i) {
        double f = static_cast<double>(i) / length;
        // Filters are retuned every 16 samples to save work. The test also holds at i = 0, so they
        // are set up before their first use.
        if ((i & 15) == 0) {
            // The exponent makes the sweep cover equal octaves in equal time: 300 Hz at the start,
            // about 1643 Hz halfway, 9000 Hz at the end.
            double cutoff = 300.0 * std::pow(30.0, f);
            bandL.setup(cutoff, 2.5);
            bandR.setup(cutoff * 1.07, 2.5);
        }
        double g = f * f * velocity * 1.6;
        // Fades over the last 10 ms. The unsigned subtraction cannot wrap because i stays below
        // length.
        double fadeOut = std::min(1.0, (length - i) / (0.01 * sampleRate));
        out.add(first + i, static_cast<float>(bandL.band(noise.next()) * g * fadeOut),
                static_cast<float>(bandR.band(noise.next()) * g * fadeOut));
    }
}

void boom(Mono& out, double time, float velocity) {
    const std::size_t start = sampleAt(time), length = samplesFor(2.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        // Falls from 74 Hz towards 34 Hz, summed as phase for the same reason as in the kick.
        phase += (34.0 + 40.0 * std::exp(-t / 0.15)) / sampleRate;
        double env = std::exp(-t / 0.6) * std::min(1.0, t / 0.003) *
                     (1.0 - std::clamp((t - 1.8) / 0.2, 0.0, 1.0));
        out[start + i] += static_cast<float>(std::sin(2.0 * pi * phase) * env * velocity);
    }
}

void bassNote(Mono& out, double time, double length, int note, float velocity, double cutoff,
              double envelopeOctaves) {
    const double release = 0.03;
    const std::size_t start = sampleAt(time), total = samplesFor(length + release);
    const double freq = noteFrequency(note);
    Oscillator saw(0.0), sub(0.0);
    Svf filter;
    for (std::size_t i = 0; i < total && start + i < out.size(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        // Retuned every fourth sample, starting with the first. A cutoff of 420 with 2 octaves of
        // envelope opens at 1680 Hz and sinks back towards 420.
        if ((i & 3) == 0)
            filter.setup(cutoff * std::exp2(envelopeOctaves * std::exp(-t / 0.09)), 1.6);
        double amp = std::min(1.0, t / 0.003);
        if (t > length) amp *= std::max(0.0, 1.0 - (t - length) / release);
        double raw = saw.saw(freq) * 0.55;
        // The sine bypasses the filter, so the note keeps its weight even when the cutoff is low.
        double v = filter.low(static_cast<float>(raw)) + sub.sine(freq) * 0.6;
        // Saturation comes before the amplitude, so attack, release and velocity change the
        // loudness but not the amount of distortion.
        out[start + i] += static_cast<float>(std::tanh(v * 1.3) * amp * velocity);
    }
}

void padChord(Stereo& out, double time, double length, const std::vector<int>& notes,
              float velocity, Noise& noise) {
    const double attack = 0.7, release = 1.4;
    const std::size_t start = sampleAt(time), total = samplesFor(length + release);
    static constexpr std::array<double, 3> detune{-0.11, 0.0, 0.12};  // semitones
    static constexpr std::array<double, 3> pans{-0.8, 0.0, 0.8};
    // Shared out by note count so that bigger chords do not get louder: four notes give each of
    // the twelve saws velocity / 8. With no notes the loops do not run and nothing is added.
    const float perVoice = velocity / static_cast<float>(notes.size() * 2);
    for (int note : notes) {
        for (std::size_t v = 0; v < detune.size(); ++v) {
            // Each saw starts from a random value, so the detuned copies do not all line up at the
            // onset.
            Oscillator osc(noise.unit());
            const double freq = noteFrequency(note + detune[v]);
            auto [gl, gr] = panGains(pans[v]);
            for (std::size_t i = 0; i < total && start + i < out.frames(); ++i) {
                double t = static_cast<double>(i) / sampleRate;
                double env = std::min(1.0, t / attack);
                // Smooths the linear attack at both ends: a quarter of the way in it gives about
                // 0.16, halfway exactly 0.5.
                env = env * env * (3.0 - 2.0 * env);
                if (t > length)
                    env *= std::exp(-(t - length) / (release * 0.3)) * endFade(t, length + release);
                float s = static_cast<float>(osc.saw(freq) * env) * perVoice;
                out.add(start + i, s * gl, s * gr);
            }
        }
    }
}

void pluck(Stereo& out, double time, int note, float velocity, double cutoff, double pan) {
    const std::size_t start = sampleAt(time), total = samplesFor(0.6);
    const double freq = noteFrequency(note);
    Oscillator a(0.0), b(0.5);
    Svf filter;
    auto [gl, gr] = panGains(pan);
    for (std::size_t i = 0; i < total && start + i < out.frames(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        // The filter opens 2.5 octaves above the cutoff, about 5.7 times, and closes within a
        // fraction of a second; that gives the pluck its bite.
        if ((i & 3) == 0) filter.setup(cutoff * std::exp2(2.5 * std::exp(-t / 0.06)), 2.2);
        // The pulse runs 0.3% sharp, so against a 440 Hz saw it beats slowly, about 1.3 times a
        // second.
        double raw = a.saw(freq) * 0.6 + b.pulse(freq * 1.003, 0.3) * 0.4;
        double env = std::exp(-t / 0.16) * std::min(1.0, t / 0.002) *
                     (1.0 - std::clamp((t - 0.5) / 0.1, 0.0, 1.0));
        float v = filter.low(static_cast<float>(raw)) * static_cast<float>(env) * velocity;
        out.add(start + i, v * gl, v * gr);
    }
}

void leadNote(Mono& out, double time, double length, int note, int fromNote, float velocity,
              double cutoff) {
    const double release = 0.18;
    const std::size_t start = sampleAt(time), total = samplesFor(length + release);
    Oscillator a(0.0), b(0.37), c(0.71);
    Svf filter;
    for (std::size_t i = 0; i < total && start + i < out.size(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        // The glide works on note numbers, not hertz, so it sounds even: from 72 to 76 it passes
        // 74 after 25 ms and arrives after 50 ms.
        double glide = fromNote + (note - fromNote) * std::min(1.0, t / 0.05);
        // Vibrato starts after 0.25 s and reaches its full 0.22 semitones at 0.55 s, so short
        // notes stay plain.
        double vibrato =
            0.22 * std::min(1.0, std::max(0.0, t - 0.25) / 0.3) * std::sin(2.0 * pi * 5.3 * t);
        double freq = noteFrequency(glide + vibrato);
        if ((i & 3) == 0) filter.setup(cutoff * std::exp2(1.5 * std::exp(-t / 0.25)), 1.3);
        double raw =
            a.saw(freq * 1.004) * 0.4 + b.saw(freq * 0.996) * 0.4 + c.pulse(freq * 0.5) * 0.25;
        double env = std::min(1.0, t / 0.012);
        // Settles to 75% of the initial level while the note is held. The release then multiplies
        // this value, so it starts from wherever the level has got to.
        env *= 0.75 + 0.25 * std::exp(-t / 0.2);
        if (t > length) env *= std::max(0.0, 1.0 - (t - length) / release);
        out[start + i] += filter.low(static_cast<float>(raw)) * static_cast<float>(env) * velocity;
    }
}

}  // namespace quorvane::music
