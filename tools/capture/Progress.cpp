#include "Progress.h"

#include <unistd.h>

#include <string>

namespace quorvane::capture {

Progress::Progress(long total_, std::FILE* out_)
    : total(total_),
      out(out_),
      terminal(isatty(fileno(out_)) != 0),
      start(std::chrono::steady_clock::now()),
      lastPrint(start) {}

void Progress::update(long done) {
    const auto now = std::chrono::steady_clock::now();
    const auto interval =
        terminal ? std::chrono::milliseconds(100) : std::chrono::milliseconds(2000);
    if (now - lastPrint < interval) return;
    lastPrint = now;
    print(done, false);
}

void Progress::finish() { print(total, true); }

void Progress::print(long done, bool last) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
    const long left =
        rate > 0.0 ? static_cast<long>(static_cast<double>(total - done) / rate + 0.5) : 0;
    char timeLeft[32];
    std::snprintf(timeLeft, sizeof timeLeft, "%ld:%02ld", left / 60, left % 60);
    if (terminal) {
        constexpr int width = 30;
        const int filled = total > 0 ? static_cast<int>(width * done / total) : width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(width, '.');
        std::fprintf(out, "\r[%s] %ld/%ld frames  %.1f fps  %s left ", bar.c_str(), done, total,
                     rate, timeLeft);
        if (last) std::fputc('\n', out);
    } else {
        std::fprintf(out, "%ld/%ld frames  %.1f fps  %s left\n", done, total, rate, timeLeft);
    }
    std::fflush(out);
}

}  // namespace quorvane::capture
