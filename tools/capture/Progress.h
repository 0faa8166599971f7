#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvane::capture {

// The progress line for `done` of `total` frames after `elapsed` seconds, at most `columns - 1`
// characters wide (a line as wide as the terminal wraps on some): a bar when there is room,
// then frames, frames per second and time left; the widest parts go first when space is short.
// `columns` 0: the plain text, no bar, for a log.
std::string progressLine(long done, long total, double elapsed, int columns);

// The closing line: frames, elapsed time, average frames per second and the output's size.
std::string summaryLine(long frames, double elapsed, std::uint64_t outputBytes,
                        const std::string& output);

// Frames done, frames per second and time left on stderr: one line redrawn in place on a
// terminal, fitted to its width; a plain line every few seconds otherwise.
class Progress {
  public:
    Progress(long total, std::FILE* out = stderr);
    void update(long done);
    // Ends the progress line.
    void end();
    // Ends it and prints the summary line.
    void finish(std::uint64_t outputBytes, const std::string& output);
    double elapsed() const;

  private:
    void print(long done);

    long total;
    long lastDone = 0;
    std::FILE* out;
    bool terminal;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastPrint;
};

}  // namespace quorvane::capture
