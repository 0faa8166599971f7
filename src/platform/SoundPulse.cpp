// The sound output through PulseAudio's client library. It is the one that knows when a frame
// is heard: the stream's timing info says which frame the sink is playing, its queue and the
// device's own latency included, so the clock can follow the ear instead of the mixer. It also
// says when the stream moves to another device and when the server goes away.

#include <SDL2/SDL.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "platform/SoundOutput.h"

namespace quorvane::platform {

namespace {

constexpr int channels = 2;
constexpr std::size_t frameBytes = channels * sizeof(std::int16_t);
// The queue the server keeps for us, and how much it asks for at a time. The latency is
// counted, so the queue can be long enough that a busy machine does not run it dry: each time
// it does, the sound falls behind the clock for good.
constexpr pa_usec_t queueUsec = 60'000;
constexpr pa_usec_t requestUsec = 15'000;
// Longer than any answer of a server that works, however busy the machine.
constexpr pa_usec_t answerUsec = 200'000;

class PulseOutput final : public SoundOutput {
  public:
    PulseOutput(int frequency_, MixFunction mix_, void* user_)
        : frequency(frequency_), mix(mix_), user(user_) {}
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    ~PulseOutput() override {
        if (loop) pa_threaded_mainloop_stop(loop);
        if (unanswered) pa_operation_unref(unanswered);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_threaded_mainloop_free(loop);
    }

    bool open() {
        loop = pa_threaded_mainloop_new();
        if (!loop) return false;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "quorvane");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "quorvane");
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
        context =
            pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "quorvane", props);
        pa_proplist_free(props);
        if (!context) return false;
        pa_context_set_state_callback(context, &PulseOutput::signal, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return false;
        }
        pa_threaded_mainloop_lock(loop);
        const bool ok = pa_threaded_mainloop_start(loop) >= 0 && connected() && openStream();
        // Only for saying where the latency comes from: a server slow to answer keeps its name.
        if (ok) wait(pa_context_get_server_info(context, &PulseOutput::named, this));
        pa_threaded_mainloop_unlock(loop);
        return ok;
    }

    bool start() override {
        pa_threaded_mainloop_lock(loop);
        const bool ok = wait(pa_stream_cork(stream, 0, &PulseOutput::done, this)) &&
                        wait(pa_stream_update_timing_info(stream, &PulseOutput::done, this));
        pa_threaded_mainloop_unlock(loop);
        return ok;
    }

    void lock() override { pa_threaded_mainloop_lock(loop); }
    void unlock() override { pa_threaded_mainloop_unlock(loop); }

    std::int64_t mixedFrames() const override { return written; }

    double heardFrame() override {
        // A fresh report, so the frame heard is not extrapolated from one a while old; waiting
        // lets the write callback run, which only moves what comes after.
        const bool fresh = wait(pa_stream_update_timing_info(stream, &PulseOutput::done, this));
        const pa_timing_info* info = fresh ? pa_stream_get_timing_info(stream) : nullptr;
        if (!info || info->read_index_corrupt || info->write_index_corrupt) {
            reportedWrite = static_cast<double>(written);
            // No report (the server gone, a stream on its way to another device): the last
            // one, played on at the stream's rate.
            if (lastTicks != 0) {
                const double since = static_cast<double>(SDL_GetPerformanceCounter() - lastTicks) /
                                     static_cast<double>(SDL_GetPerformanceFrequency());
                return lastHeard + since * frequency;
            }
            return reportedWrite - static_cast<double>(queueUsec) * frequency / 1e6;
        }
        // The server's read index is where the device took the stream from, the device's own
        // latency behind it; while it plays, the time since the report has passed as well.
        // (The library's interpolated time runs on while a stream waits, so it is not used.)
        double behind =
            static_cast<double>(info->sink_usec) - static_cast<double>(info->transport_usec);
        if (info->playing) behind -= static_cast<double>(pa_timeval_age(&info->timestamp));
        reportedWrite = static_cast<double>(info->write_index) / frameBytes;
        const double heard =
            static_cast<double>(info->read_index) / frameBytes - behind * frequency / 1e6;
        if (info->playing) {
            lastHeard = heard;
            lastTicks = SDL_GetPerformanceCounter();
        }
        return heard;
    }

    // What the server has queued of the stream and the device holds, by the same report: what
    // the write callback added while it was on its way is not in it yet.
    double latency() override {
        const double heard = heardFrame();
        return (reportedWrite - heard) / frequency;
    }

    std::string latencySource() const override {
        return "reported by " + serverName + ": the stream's queue and the device";
    }

    bool lost() const override { return gone; }
    bool takeMoved() override { return moved.exchange(false); }

  private:
    // Waits, with the loop locked, until the context is ready; false when it fails.
    bool connected() {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(state)) return false;
            pa_threaded_mainloop_wait(loop);
        }
    }

    bool openStream() {
        const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(frequency),
                                    channels};
        stream = pa_stream_new(context, "music", &format, nullptr);
        if (!stream) return false;
        pa_stream_set_state_callback(stream, &PulseOutput::signalStream, this);
        pa_stream_set_write_callback(stream, &PulseOutput::write, this);
        pa_stream_set_moved_callback(stream, &PulseOutput::wentElsewhere, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(queueUsec, &format));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(requestUsec, &format));
        attr.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            return false;
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(state)) return false;
            pa_threaded_mainloop_wait(loop);
        }
    }

    // Waits, with the loop locked, for an operation to end; false when it could not start, the
    // server went away meanwhile or did not answer within `answerUsec` (a server that hangs
    // leaves the picture running on the last report, not frozen).
    bool wait(pa_operation* op) {
        if (!op) return false;
        // A server that left the last request unanswered is not waited for again until it
        // answers.
        if (unanswered && pa_operation_get_state(unanswered) == PA_OPERATION_RUNNING && !gone) {
            pa_operation_unref(op);
            return false;
        }
        if (unanswered) pa_operation_unref(std::exchange(unanswered, nullptr));
        late = false;
        pa_time_event* timer = pa_context_rttime_new(context, pa_rtclock_now() + answerUsec,
                                                     &PulseOutput::tooLate, this);
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !gone && !late)
            pa_threaded_mainloop_wait(loop);
        if (timer) pa_threaded_mainloop_get_api(loop)->time_free(timer);
        const bool ended = pa_operation_get_state(op) == PA_OPERATION_DONE;
        if (late && !ended && !gone) {
            unanswered = op;
        } else {
            pa_operation_unref(op);
        }
        return ended;
    }
    static void tooLate(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* o = static_cast<PulseOutput*>(self);
        o->late = true;
        pa_threaded_mainloop_signal(o->loop, 0);
    }

    // The loop's thread, with the loop locked.
    static void signal(pa_context* c, void* self) {
        auto* o = static_cast<PulseOutput*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) o->gone = true;
        pa_threaded_mainloop_signal(o->loop, 0);
    }
    static void signalStream(pa_stream* s, void* self) {
        auto* o = static_cast<PulseOutput*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) o->gone = true;
        pa_threaded_mainloop_signal(o->loop, 0);
    }
    static void wentElsewhere(pa_stream*, void* self) {
        static_cast<PulseOutput*>(self)->moved = true;
    }
    static void done(pa_stream*, int, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop, 0);
    }
    static void named(pa_context*, const pa_server_info* info, void* self) {
        auto* o = static_cast<PulseOutput*>(self);
        if (info && info->server_name) {
            o->serverName = info->server_name;
            if (info->server_version) o->serverName += std::string(" ") + info->server_version;
        }
        pa_threaded_mainloop_signal(o->loop, 0);
    }
    static void write(pa_stream* s, std::size_t bytes, void* self) {
        auto* o = static_cast<PulseOutput*>(self);
        if (!o->raised) {
            // The priority SDL gives its own audio thread (through rtkit where the process may
            // not raise it itself): a starved mixer runs the queue dry and the sound falls
            // behind the clock.
            SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
            o->raised = true;
        }
        while (bytes >= frameBytes) {
            void* data = nullptr;
            std::size_t n = bytes;
            if (pa_stream_begin_write(s, &data, &n) < 0 || !data) return;
            n = std::min(n, bytes) / frameBytes * frameBytes;
            if (n == 0) {
                pa_stream_cancel_write(s);
                return;
            }
            const int frames = static_cast<int>(n / frameBytes);
            o->mix(o->user, static_cast<std::int16_t*>(data), frames);
            if (pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            o->written += frames;
            bytes -= n;
        }
    }

    int frequency;
    MixFunction mix;
    void* user;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::int64_t written = 0;
    double reportedWrite = 0.0;  // the stream's write index in the last report, in frames
    // The frame heard by the last report while the stream played, and when that was asked.
    double lastHeard = 0.0;
    std::uint64_t lastTicks = 0;
    // Set on the loop's thread, asked on the player's.
    std::atomic<bool> gone = false;
    std::atomic<bool> moved = false;
    bool late = false;                   // the wait in progress has waited too long
    pa_operation* unanswered = nullptr;  // a request the server has not answered in time
    bool raised = false;
    std::string serverName = "the PulseAudio server";
};

}  // namespace

std::unique_ptr<SoundOutput> openPulseOutput(int frequency, MixFunction mix, void* user) {
    auto output = std::make_unique<PulseOutput>(frequency, mix, user);
    if (!output->open()) return nullptr;
    return output;
}

}  // namespace quorvane::platform
