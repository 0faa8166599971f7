#pragma once

// A sound server of a test's own that speaks PulseAudio's protocol (PulseAudio itself, or
// PipeWire with its pulse server and session manager): null sinks as its only outputs, so what
// a player plays can be read back from a sink's monitor with its capture time, and pactl
// reports on it and moves its streams.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/Process.h"

namespace quorvane::test {

enum class SoundServer { pulseaudio, pipewire };

// How a sink keeps time. `device`: at a device's pace, a listener on its monitor asking for
// little latency as a real device's sink follows its streams. `ahead`: left as a null sink is,
// and a timer-scheduled sink that was idle, rendering seconds ahead until a stream asks for
// less. PipeWire's null sinks follow its graph's clock whatever is asked: both are `device`.
enum class SinkPace { device, ahead };

class PulseSession {
  public:
    // The server with one sink, "heard", the default.
    explicit PulseSession(SoundServer kind = SoundServer::pulseaudio,
                          SinkPace pace = SinkPace::device);
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool ok() const { return good; }
    // What went wrong when not ok().
    const std::string& error() const { return why; }
    // The server's address ("unix:/path"), and the environment entry that points a client at it.
    const std::string& server() const { return address; }
    std::string clientEnv() const { return "PULSE_SERVER=" + address; }
    SoundServer kind() const { return serverKind; }
    // pactl on this server.
    ProcessResult pactl(const std::vector<std::string>& args) const;

    // Another null sink beside "heard"; false (with error()) when it is not there.
    bool addSink(const std::string& name, SinkPace pace);
    // Moves every stream playing to `sink`, as a desktop does when headphones are plugged in.
    bool moveStreams(const std::string& sink);
    // Kills the server the players talk to, at once (SIGKILL).
    void kill();
    // Stops the server (SIGSTOP), as one that hangs, or lets it go on (SIGCONT).
    void freeze(bool frozen);

    // Monitor sample rate and channel count the recordings below use.
    static constexpr int recordRate = 44100;
    // Records `sink`'s monitor for `seconds` and returns the onsets in it: the moment, on the
    // system's monotonic clock in seconds, at which the sound first rose above `threshold` (of
    // full scale) after at least `quiet` seconds below it. The moment of each sample is what
    // the server reports of its capture once the recording ends. The recording asks for no
    // latency of its own, so the sink keeps its pace. Blocks while it records.
    std::vector<double> recordOnsets(double seconds, double threshold, double quiet,
                                     const std::string& sink = "heard") const;
    // Records the sink's monitor for `seconds`: its samples, mono at recordRate. Blocks while it
    // records.
    std::vector<std::int16_t> recordSamples(double seconds) const;

  private:
    bool startPulseaudio();
    bool startPipewire();
    // Waits until pactl lists `sink`, and keeps it at a device's pace when asked.
    bool sinkReady(const std::string& sink, SinkPace pace);

    SoundServer serverKind;
    // PipeWire's three: the graph, the session manager, the pulse server (the last one the
    // players talk to). PulseAudio is one.
    std::vector<std::unique_ptr<BackgroundProcess>> daemons;
    std::vector<std::unique_ptr<BackgroundProcess>> listeners;
    std::string folder;
    std::string address;
    bool good = false;
    std::string why;
};

// The system's monotonic clock, in seconds.
double monotonicSeconds();

}  // namespace quorvane::test
