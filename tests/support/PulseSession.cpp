/*
 * Runs a private sound server, PulseAudio or PipeWire, with null sinks in place of devices, and
 * records what programs play into them. The constructor makes a temporary folder, starts the
 * daemons on a socket inside it and waits for the sink "heard"; a failure leaves its reason in
 * `why`. Control goes through pactl, while the recordings open their own client connection and
 * read a sink's monitor. Daemons and listeners are BackgroundProcess objects, so dropping them
 * from their vectors kills them. The folder has to outlast them.
 */
#include "support/PulseSession.h"

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorvane::test {

namespace fs = std::filesystem;

// recordOnsets gives its times on this same clock, so a test can subtract one from the other;
// changes of the wall clock do not disturb it.
double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

namespace {

// The sink runs at the rate the recordings ask for, so its monitor needs no resampling.
std::string nullSinkArguments(const std::string& name) {
    return "sink_name=" + name + " rate=" + std::to_string(PulseSession::recordRate);
}

// The file is closed on return, so a daemon started afterwards reads all of it.
bool writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

PulseSession::PulseSession(SoundServer kind, SinkPace pace) : serverKind(kind) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/quorvane-pulse-XXXXXX";
    if (!mkdtemp(pattern)) {
        why = "no temporary folder";
        return;
    }
    folder = pattern;
    fs::create_directories(folder + "/run");
    // A runtime folder must be open to its owner alone, whatever the umask was; the sound servers'
    // libraries check for this.
    chmod((folder + "/run").c_str(), 0700);
    address = "unix:" + folder + "/native";
    const bool started = kind == SoundServer::pulseaudio ? startPulseaudio() : startPipewire();
    // The sink is not looked for when the server failed to start, so `why` keeps the first cause.
    good = started && sinkReady("heard", pace);
}

bool PulseSession::startPulseaudio() {
    // No configuration of the machine's own: -n skips default.pa, the home and runtime folders
    // are ours, and the only output is the null sink.
    daemons.push_back(std::make_unique<BackgroundProcess>(
        std::vector<std::string>{
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
            "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-L",
            "module-null-sink " + nullSinkArguments("heard"), "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + folder + "/native"},
        std::vector<std::string>{"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder + "/run",
                                 "XDG_CONFIG_HOME=" + folder + "/config", "PULSE_SERVER="}));
    // Up to 100 tries with 100 ms between them. A daemon that has ended will not answer any more,
    // so the loop then stops early and its stderr becomes the reason.
    for (int i = 0; i < 100; ++i) {
        if (pactl({"info"}).exitCode == 0) return true;
        if (!daemons[0]->running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why = "pulseaudio did not answer: " + daemons[0]->readStderr();
    return false;
}

bool PulseSession::startPipewire() {
    // The graph, WirePlumber linking streams to sinks (on a session bus of its own), and the
    // pulse server on our address. The machine's devices stay out: no monitor looks for them.
    const std::string config = folder + "/config";
    // The chain stops at the first file that cannot be written, before any daemon is started.
    const bool written =
        writeText(config + "/pipewire/pipewire-pulse.conf.d/address.conf",
                  "pulse.properties = { server.address = [ \"" + address + "\" ] }\n") &&
        writeText(config + "/wireplumber/main.lua.d/99-no-devices.lua",
                  "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
                  "libcamera_monitor.enabled = false\n") &&
        writeText(config + "/wireplumber/bluetooth.lua.d/99-no-devices.lua",
                  "bluez_monitor.enabled = false\n");
    if (!written) {
        why = "cannot write PipeWire's configuration";
        return false;
    }
    // The empty entries replace inherited values, so the daemons do not find the desktop's session
    // bus, display or sound server through them.
    const std::vector<std::string> env{"HOME=" + folder,
                                       "XDG_RUNTIME_DIR=" + folder + "/run",
                                       "PIPEWIRE_RUNTIME_DIR=" + folder + "/run",
                                       "XDG_CONFIG_HOME=" + config,
                                       "XDG_STATE_HOME=" + folder + "/state",
                                       "DBUS_SESSION_BUS_ADDRESS=",
                                       "DISPLAY=",
                                       "WAYLAND_DISPLAY=",
                                       "PULSE_SERVER="};
    daemons.push_back(
        std::make_unique<BackgroundProcess>(std::vector<std::string>{"pipewire"}, env));
    // The socket is what the next two programs connect to, so they are held back until it exists.
    // When it does not appear the code still goes on, and the pactl loop below reports the failure
    // with every daemon's stderr.
    for (int i = 0; i < 100 && !fs::exists(folder + "/run/pipewire-0"); ++i) {
        if (!daemons[0]->running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    daemons.push_back(std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"dbus-run-session", "--", "wireplumber"}, env));
    daemons.push_back(
        std::make_unique<BackgroundProcess>(std::vector<std::string>{"pipewire-pulse"}, env));
    for (int i = 0; i < 100; ++i) {
        if (pactl({"info"}).exitCode == 0) {
            // Unlike PulseAudio, which got its sink on the command line, this server has to be
            // asked for one once it answers.
            const auto loaded =
                pactl({"load-module", "module-null-sink", nullSinkArguments("heard")});
            // As the default sink, "heard" receives the streams of programs that name no sink.
            if (loaded.exitCode == 0 && pactl({"set-default-sink", "heard"}).exitCode == 0)
                return true;
            why = "PipeWire's pulse server made no sink: " + loaded.err;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why = "PipeWire's pulse server did not answer:";
    for (auto& d : daemons) why += " " + d->readStderr();
    return false;
}

// The server must be running already. The default sink is not changed here, so a stream gets to
// the new one by naming it or through moveStreams.
bool PulseSession::addSink(const std::string& name, SinkPace pace) {
    if (serverKind == SoundServer::pulseaudio) {
        const auto r = pactl({"load-module", "module-null-sink", nullSinkArguments(name)});
        if (r.exitCode != 0) {
            why = "no sink " + name + ": " + r.err;
            return false;
        }
    } else if (pactl({"load-module", "module-null-sink", nullSinkArguments(name)}).exitCode != 0) {
        why = "PipeWire made no sink " + name;
        return false;
    }
    return sinkReady(name, pace);
}

bool PulseSession::sinkReady(const std::string& sink, SinkPace pace) {
    for (int i = 0; i < 100; ++i) {
        // The short list separates its columns with tabs; with them in the search, "heard" does
        // not match a sink called "heard2".
        if (pactl({"list", "sinks", "short"}).out.find("\t" + sink + "\t") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pace == SinkPace::ahead || serverKind == SoundServer::pipewire) return true;
    // A null sink nobody asks for less renders two seconds ahead, and a stream that arrives
    // waits behind them; a listener on its monitor keeps it at a device's pace.
    auto& listener = listeners.emplace_back(std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"parec", "--server", address, "-d", sink + ".monitor",
                                 "--latency-msec=10", "--raw", "/dev/null"}));
    // The latency falls some time after the listener connects, so it is polled; a listener that
    // has ended can no longer bring it down.
    for (int j = 0; j < 100 && listener->running(); ++j) {
        const std::string sinks = pactl({"list", "sinks"}).out;
        const auto named = sinks.find("Name: " + sink + "\n");
        // Searching from the sink's name finds its own latency and not that of a sink listed
        // earlier; for a name not found, this search fails too.
        const auto at = sinks.find("\tLatency: ", named);
        // The number starts 10 characters on, after the tab and "Latency: ", and is in
        // microseconds: 50'000 is 50 ms, far below the two seconds of an idle null sink.
        if (named != std::string::npos && at != std::string::npos &&
            std::atol(sinks.c_str() + at + 10) < 50'000) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why = "the null sink " + sink +
          " did not come down to a device's latency: " + pactl({"list", "sinks"}).out +
          listener->readStderr();
    return false;
}

// True when at least one stream was moved; false also when nothing is playing, so a test has to
// wait for its stream first.
bool PulseSession::moveStreams(const std::string& sink) {
    const auto inputs = pactl({"list", "short", "sink-inputs"});
    bool moved = false;
    std::istringstream lines(inputs.out);
    for (std::string line; std::getline(lines, line);) {
        const std::string index = line.substr(0, line.find('\t'));
        if (index.empty()) continue;
        // The call stands left of the ||, so each stream is moved even after an earlier one has
        // succeeded.
        moved = pactl({"move-sink-input", index, sink}).exitCode == 0 || moved;
    }
    return moved;
}

// The minus sign addresses each daemon's whole group, which includes helpers still in it.
// Listeners are not stopped. While frozen the server answers nothing, so a pactl call runs into
// its 20 seconds.
void PulseSession::freeze(bool frozen) {
    for (auto& d : daemons) ::kill(-d->pid(), frozen ? SIGSTOP : SIGCONT);
}

// Ends the server as a crash would, by SIGKILL, but leaves the folder to the destructor.
void PulseSession::kill() {
    listeners.clear();
    daemons.clear();
}

PulseSession::~PulseSession() {
    listeners.clear();
    daemons.clear();
    if (!folder.empty()) {
        // The overload with an error code does not throw on a file that cannot be removed, which a
        // destructor must not do.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

ProcessResult PulseSession::pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"pactl", "--server", address};
    argv.insert(argv.end(), args.begin(), args.end());
    // sinkReady searches for English labels such as "Latency: ", which a translated pactl would
    // not print.
    return runProcess(argv, {"LC_ALL=C"}, 20);
}

namespace {

// One client connection driven by hand, for the recording below.
struct Listener {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    // Stream before context before loop, as each works through the next one.
    ~Listener() {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_mainloop_free(loop);
    }
    // Runs the loop until `ready` holds. Each turn blocks until something happens, so the bound
    // limits the number of events and not the time.
    template <typename Ready>
    bool until(Ready ready) {
        for (int i = 0; i < 100000; ++i) {
            if (ready()) return true;
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
        }
        return false;
    }
    // Consumes the operation: the reference is given up here on success and failure alike. A
    // cancelled operation counts as finished, since it is no longer running.
    bool finish(pa_operation* op) {
        if (!op) return false;
        const bool ok = until([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        pa_operation_unref(op);
        return ok;
    }
};

// Connects `l` to the server at `address` and records `sink`'s monitor: mono 16-bit samples
// at `rate`, in the server's own fragments (a recording that asked for little latency would set
// the sink's pace). False when either step fails.
bool startRecording(Listener& l, const std::string& address, const std::string& sink, int rate) {
    l.context = pa_context_new(pa_mainloop_get_api(l.loop), "quorvane-test");
    if (!l.context ||
        pa_context_connect(l.context, address.c_str(), PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
        !l.until([&] {
            // A failed connection ends the wait too, or it would go on for a state that cannot
            // come; the check after it tells the two apart.
            return !PA_CONTEXT_IS_GOOD(pa_context_get_state(l.context)) ||
                   pa_context_get_state(l.context) == PA_CONTEXT_READY;
        }) ||
        pa_context_get_state(l.context) != PA_CONTEXT_READY) {
        return false;
    }
    // One channel of 16 bits makes a frame two bytes, which the recordings count on when they
    // divide bytes by the sample size.
    const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(rate), 1};
    l.stream = pa_stream_new(l.context, "listen", &format, nullptr);
    const std::string monitor = sink + ".monitor";
    return l.stream &&
           pa_stream_connect_record(l.stream, monitor.c_str(), nullptr, PA_STREAM_NOFLAGS) >= 0 &&
           l.until([&] {
               return !PA_STREAM_IS_GOOD(pa_stream_get_state(l.stream)) ||
                      pa_stream_get_state(l.stream) == PA_STREAM_READY;
           }) &&
           pa_stream_get_state(l.stream) == PA_STREAM_READY;
}

}  // namespace

// Listens to "heard" alone. A lost connection gives the samples so far, so a result shorter than
// asked for means failure.
std::vector<std::int16_t> PulseSession::recordSamples(double seconds) const {
    std::vector<std::int16_t> samples;
    Listener l;
    if (!startRecording(l, address, "heard", recordRate)) return samples;
    const auto total = static_cast<std::size_t>(std::llround(seconds * recordRate));
    while (samples.size() < total) {
        if (pa_mainloop_iterate(l.loop, 1, nullptr) < 0) break;
        const void* data = nullptr;
        std::size_t bytes = 0;
        // One turn of the loop can bring several fragments. Zero bytes means the queue is empty;
        // anything else, a hole included, must be dropped before the next peek can move on.
        while (pa_stream_peek(l.stream, &data, &bytes) == 0 && bytes > 0) {
            const std::size_t n = bytes / sizeof(std::int16_t);
            // A hole in the recording (no data) is silence of its length.
            if (data) {
                const auto* from = static_cast<const std::int16_t*>(data);
                samples.insert(samples.end(), from, from + n);
            } else {
                samples.insert(samples.end(), n, 0);
            }
            pa_stream_drop(l.stream);
        }
    }
    // The last fragment usually runs past the end: with 48000 samples wanted and 48100 read, 100
    // are cut off.
    samples.resize(std::min(samples.size(), total));
    return samples;
}

// Notes the frame numbers of onsets while reading and turns them into times at the end. An onset
// is a sample that reaches `threshold` after at least `quiet` seconds below it. The result is
// empty both when nothing sounded and when no usable timing report came.
std::vector<double> PulseSession::recordOnsets(double seconds, double threshold, double quiet,
                                               const std::string& sink) const {
    std::vector<double> onsets;
    Listener l;
    if (!startRecording(l, address, sink, recordRate)) return onsets;
    // A fraction of full scale: 0.1 gives 3276.7, so a sample of 3277 counts as sound and 3276 as
    // quiet.
    const double limit = threshold * 32767.0;
    const std::int64_t total = std::llround(seconds * recordRate);
    const std::int64_t quietFrames = std::llround(quiet * recordRate);
    // Starts as if the quiet had already lasted long enough, so a sound in the very first frame is
    // an onset.
    std::int64_t below = quietFrames;
    std::int64_t read = 0;  // frames taken from the stream
    std::vector<std::int64_t> onsetFrames;
    // The server's report, as a line through (frame, monotonic time): the frame being heard at
    // the moment of the report is the one written last, plus what the source and the transport
    // still hold, less what the monitored sink has yet to play.
    double anchorFrame = 0.0, anchorTime = 0.0;
    bool anchored = false;
    while (read < total) {
        if (pa_mainloop_iterate(l.loop, 1, nullptr) < 0) break;
        const void* data = nullptr;
        std::size_t bytes = 0;
        bool took = false;
        while (pa_stream_peek(l.stream, &data, &bytes) == 0 && bytes > 0) {
            const auto* samples = static_cast<const std::int16_t*>(data);
            const std::size_t n = bytes / sizeof(std::int16_t);
            // A hole has a length but no data: nothing is scanned, yet `read` still grows by its
            // length below, which keeps later frame numbers right.
            for (std::size_t i = 0; data && i < n; ++i) {
                if (std::abs(static_cast<double>(samples[i])) < limit) {
                    ++below;
                    continue;
                }
                // The dips of a tone through zero are far shorter than a sensible `quiet`. At
                // 48000 frames a second and a quiet of 0.1 s, 4800 low frames in a row are needed
                // before the next onset.
                if (below >= quietFrames)
                    onsetFrames.push_back(read + static_cast<std::int64_t>(i));
                below = 0;
            }
            pa_stream_drop(l.stream);
            read += static_cast<std::int64_t>(n);
            took = true;
        }
        // Asks for a report once new samples have come. The callback is empty because finish()
        // watches the operation's state.
        if (!took || !l.finish(pa_stream_update_timing_info(
                         l.stream, [](pa_stream*, int, void*) {}, nullptr))) {
            continue;
        }
        const pa_timing_info* info = pa_stream_get_timing_info(l.stream);
        // A corrupt index would shift every onset, so the line from the report before it is kept.
        if (!info || info->write_index_corrupt) continue;
        const double usec = static_cast<double>(info->transport_usec) +
                            static_cast<double>(info->source_usec) -
                            static_cast<double>(info->sink_usec);
        // The index counts bytes, the delays microseconds. An index of 88200 is frame 44100, and
        // 20000 microseconds at a rate of 48000 add 960, so the anchor is frame 45060.
        anchorFrame =
            static_cast<double>(info->write_index) / sizeof(std::int16_t) + usec * recordRate / 1e6;
        // The report is stamped with the wall clock. Taking its age off the monotonic time now
        // gives its moment on the clock the results use.
        anchorTime =
            monotonicSeconds() - static_cast<double>(pa_timeval_age(&info->timestamp)) / 1e6;
        anchored = true;
    }
    if (!anchored) return onsets;
    for (const std::int64_t frame : onsetFrames) {
        // The last good report places all onsets, before and after it. With the anchor at frame
        // 45060 and a rate of 48000, an onset at frame 40260 lies 4800 frames, or 0.1 s, before
        // anchorTime.
        onsets.push_back(anchorTime + (static_cast<double>(frame) - anchorFrame) / recordRate);
    }
    return onsets;
}

}  // namespace quorvane::test
