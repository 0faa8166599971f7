#pragma once

// A PulseAudio server of a test's own: one null sink as its only output, so what a player plays
// can be read back from the sink's monitor with its capture time, and pactl reports on it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/Process.h"

namespace quorvane::test {

class PulseSession {
  public:
    PulseSession();
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool ok() const { return good; }
    // What went wrong when not ok().
    const std::string& error() const { return why; }
    // The server's address ("unix:/path"), and the environment entry that points a client at it.
    const std::string& server() const { return address; }
    std::string clientEnv() const { return "PULSE_SERVER=" + address; }
    // pactl on this server.
    ProcessResult pactl(const std::vector<std::string>& args) const;

    // Monitor sample rate and channel count the recordings below use.
    static constexpr int recordRate = 44100;
    // Records the sink's monitor for `seconds` and returns the onsets in it: the moment, on the
    // system's monotonic clock in seconds, at which the sound first rose above `threshold` (of
    // full scale) after at least `quiet` seconds below it. The moment of each sample is what
    // the server reports of its capture. Blocks while it records.
    std::vector<double> recordOnsets(double seconds, double threshold, double quiet) const;
    // Records the sink's monitor for `seconds`: its samples, mono at recordRate. Blocks while it
    // records.
    std::vector<std::int16_t> recordSamples(double seconds) const;

  private:
    std::unique_ptr<BackgroundProcess> daemon;
    std::unique_ptr<BackgroundProcess> listener;
    std::string folder;
    std::string address;
    bool good = false;
    std::string why;
};

// The system's monotonic clock, in seconds.
double monotonicSeconds();

}  // namespace quorvane::test
