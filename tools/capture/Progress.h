#pragma once

#include <chrono>
#include <cstdio>

namespace quorvane::capture {

// Frames done, frames per second and time left on stderr: a bar redrawn in place on a
// terminal, a plain line every few seconds otherwise.
class Progress {
  public:
    Progress(long total, std::FILE* out = stderr);
    void update(long done);
    void finish();

  private:
    void print(long done, bool last);

    long total;
    std::FILE* out;
    bool terminal;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastPrint;
};

}  // namespace quorvane::capture
