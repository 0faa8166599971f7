/*
 * Adds a ping-pong echo and a reverb to a stereo mix. Both feed a mono sum of the input through
 * circular delay buffers and add only the wet signal to out, which must already hold at least as
 * many frames as the input.
 */
#include "Dsp.h"

#include <array>

namespace quorvane::music {

void pingPongDelay(const Stereo& in, Stereo& out, double delaySeconds, float feedback,
                   double dampHz) {
    // The delay must round to at least one sample, as the lines are indexed at once; 0.5 s gives
    // 22050.
    const std::size_t length = static_cast<std::size_t>(std::lround(delaySeconds * sampleRate));
    std::vector<float> lineL(length, 0.0f), lineR(length, 0.0f);
    OnePoleLowpass dampL, dampR;
    dampL.setCutoff(dampHz);
    dampR.setCutoff(dampHz);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < in.frames(); ++i) {
        float dl = lineL[pos], dr = lineR[pos];
        out.l[i] += dl;
        out.r[i] += dr;
        // The input enters on the left (mono sum) and each repeat crosses to the other side.
        float mono = 0.5f * (in.l[i] + in.r[i]);
        // An impulse is heard left after one delay, right after two at feedback strength, then
        // left after three at feedback squared, so feedback must stay below 1 to fade.
        lineL[pos] = mono + feedback * dampR.process(dr);
        lineR[pos] = feedback * dampL.process(dl);
        if (++pos == length) pos = 0;
    }
}

namespace {

class Comb {
  public:
    explicit Comb(std::size_t length) : buffer(length, 0.0f) {}
    float process(float in, float feedback, float damp) {
        float out = buffer[pos];
        // The lowpass sits inside the loop, so highs lose more on each round; damp 0 turns it off.
        store = out * (1.0f - damp) + store * damp;
        buffer[pos] = in + store * feedback;
        if (++pos == buffer.size()) pos = 0;
        return out;
    }

  private:
    std::vector<float> buffer;
    std::size_t pos = 0;
    float store = 0.0f;
};

class Allpass {
  public:
    explicit Allpass(std::size_t length) : buffer(length, 0.0f) {}
    float process(float in) {
        float delayed = buffer[pos];
        buffer[pos] = in + delayed * 0.5f;
        if (++pos == buffer.size()) pos = 0;
        // An impulse of 1 gives -1 at once, 1 after one buffer length, then 0.5, 0.25 and so on.
        return delayed - in;
    }

  private:
    std::vector<float> buffer;
    std::size_t pos = 0;
};

}  // namespace

// roomSize is the comb feedback, so values nearer 1 ring longer. With a pre-delay, in and out must
// be separate buffers, or earlier wet output would be read back as input.
void reverb(const Stereo& in, Stereo& out, float roomSize, float damping, double preDelaySeconds) {
    constexpr std::array<std::size_t, 8> combLengths{1123, 1187, 1279, 1361,
                                                     1423, 1489, 1559, 1621};
    constexpr std::array<std::size_t, 4> allpassLengths{557, 443, 347, 227};
    // Longer right-hand buffers, 1146 samples against 1123 for the first comb, make the two sides
    // differ although both get the same mono input.
    constexpr std::size_t spread = 23;
    std::vector<Comb> combsL, combsR;
    std::vector<Allpass> allpassL, allpassR;
    for (auto n : combLengths) {
        combsL.emplace_back(n);
        combsR.emplace_back(n + spread);
    }
    for (auto n : allpassLengths) {
        allpassL.emplace_back(n);
        allpassR.emplace_back(n + spread);
    }
    const std::size_t pre = static_cast<std::size_t>(std::lround(preDelaySeconds * sampleRate));
    // Lows stay out of the room so the kick and bass keep their shape.
    Svf lowCut;
    lowCut.setup(180.0, 0.7);
    const float inputGain = 0.03f;
    for (std::size_t i = 0; i < in.frames(); ++i) {
        float x = 0.0f;
        if (i >= pre) x = lowCut.high(0.5f * (in.l[i - pre] + in.r[i - pre])) * inputGain;
        float l = 0.0f, r = 0.0f;
        for (auto& c : combsL) l += c.process(x, roomSize, damping);
        for (auto& c : combsR) r += c.process(x, roomSize, damping);
        for (auto& a : allpassL) l = a.process(l);
        for (auto& a : allpassR) r = a.process(r);
        out.l[i] += l;
        out.r[i] += r;
    }
}

}  // namespace quorvane::music
