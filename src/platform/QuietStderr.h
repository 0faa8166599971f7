#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace quorvane::platform {

// Sends stderr to /dev/null while it lives. The libraries below SDL (ALSA, Wayland's client)
// print their own lines while SDL probes them; the piece reports the outcome itself.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
    ~QuietStderr() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }

  private:
    int saved = -1;
};

}  // namespace quorvane::platform
