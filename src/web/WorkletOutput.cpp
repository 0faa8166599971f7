// The page's sound output: the mixer's audio goes to an AudioWorklet (src/web/library.js) in
// chunks posted over its port, topped up from the main thread so that a slow frame does not
// run it dry. The worklet says which frame it renders at which context time; the frame heard
// is the one it rendered the browser's reported latency and its own block ago.

#include "web/WorkletOutput.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/SoundOutput.h"

extern "C" {
int quorvane_worklet_open(int rate);
void quorvane_worklet_start();
void quorvane_worklet_close();
void quorvane_worklet_post(const std::int16_t* pcm, int frames, double start);
double quorvane_worklet_queued();
double quorvane_worklet_heard();
double quorvane_worklet_latency(int part);
void quorvane_worklet_drop(double placedAt);
int quorvane_worklet_flowing();
}

namespace quorvane::platform {

namespace {

constexpr int channels = 2;
constexpr int chunkFrames = 1024;
// Mixed ahead of the worklet: more than a slow frame (a software-drawn one takes hundreds of
// milliseconds) keeps the main thread away. It is not latency (the clock counts what the
// worklet rendered), and a seek or a resume drops it.
constexpr double queueSeconds = 1.0;

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000.0);
    return text;
}

class WorkletOutput;
WorkletOutput* topped = nullptr;  // the one output the timer tops up

class WorkletOutput final : public SoundOutput {
  public:
    WorkletOutput(int frequency_, MixFunction mix_, void* user_)
        : frequency(frequency_), mix(mix_), user(user_), chunk(chunkFrames * channels) {}
    WorkletOutput(const WorkletOutput&) = delete;
    WorkletOutput& operator=(const WorkletOutput&) = delete;
    ~WorkletOutput() override {
        if (topped == this) topped = nullptr;
        quorvane_worklet_close();
    }

    bool open() { return quorvane_worklet_open(frequency) != 0; }

    bool start() override {
        topped = this;
        started = true;
        topUp();
        quorvane_worklet_start();
        return true;
    }

    // Everything runs on the page's main thread: nothing to keep out.
    void lock() override {}
    void unlock() override {}

    std::int64_t mixedFrames() const override { return mixed; }

    double heardFrame() override {
        topUp();
        const double heard = quorvane_worklet_heard();
        return heard < static_cast<double>(mixed) ? heard : static_cast<double>(mixed);
    }

    double latency() override {
        return quorvane_worklet_latency(0) + quorvane_worklet_latency(1) +
               quorvane_worklet_latency(2);
    }

    std::string latencySource() const override {
        const auto part = [](int i, int reported, const char* name) {
            return quorvane_worklet_latency(reported) != 0.0
                       ? std::string(name) + " " + milliseconds(quorvane_worklet_latency(i))
                       : std::string(name) + " not reported";
        };
        return "AudioWorklet: the browser's " + part(0, 3, "baseLatency") + " and " +
               part(1, 4, "outputLatency") + ", and the worklet's render quantum (" +
               milliseconds(quorvane_worklet_latency(2)) + ")";
    }

    void topUp() {
        if (!started) return;
        const double target = queueSeconds * frequency;
        while (quorvane_worklet_queued() < target) {
            mix(user, chunk.data(), chunkFrames);
            quorvane_worklet_post(chunk.data(), chunkFrames, static_cast<double>(mixed));
            mixed += chunkFrames;
        }
    }

  private:
    int frequency;
    MixFunction mix;
    void* user;
    std::vector<std::int16_t> chunk;
    std::int64_t mixed = 0;
    bool started = false;
};

}  // namespace

std::unique_ptr<SoundOutput> openWorkletOutput(int frequency, MixFunction mix, void* user) {
    auto output = std::make_unique<WorkletOutput>(frequency, mix, user);
    if (!output->open()) return nullptr;
    return output;
}

}  // namespace quorvane::platform

namespace quorvane::web {

void dropQueuedAudio(double placedAt) { quorvane_worklet_drop(placedAt); }

bool audioFlowing() { return quorvane_worklet_flowing() != 0; }

}  // namespace quorvane::web

// The queue's timer (library.js).
extern "C" EMSCRIPTEN_KEEPALIVE void quorvane_worklet_top_up() {
    if (quorvane::platform::topped) quorvane::platform::topped->topUp();
}
