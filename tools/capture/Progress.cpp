/*
 * Builds the progress and summary texts and prints them at a limited pace. update remembers the
 * count but prints only when enough time has passed since the last line; end prints the remembered
 * count regardless, so the final state shows even if update skipped it, and finish adds the
 * summary. On a terminal each print starts with a carriage return and overwrites the line before.
 */
#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quorvane::capture {

namespace {

std::string clock(double seconds) {
    // Rounded to the nearest second; zero and negative times read 0:00. 65 gives 1:05 and 3725
    // gives 1:02:05.
    const long s = seconds > 0.0 ? static_cast<long>(seconds + 0.5) : 0;
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

int terminalColumns(int fd) {
    winsize size{};
    // A width of 0 counts as unknown and falls through to COLUMNS, then to 80.
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* c = std::getenv("COLUMNS")) {
        const int n = std::atoi(c);
        if (n > 0) return n;
    }
    return 80;
}

std::string megabytes(std::uint64_t bytes) {
    char text[32];
    if (bytes < 1000000) {
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

}  // namespace

std::string progressLine(long done, long total, double elapsed, int columns) {
    // With no time passed or no frame done, rate and time left are 0 instead of a division by
    // zero.
    const double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
    const double left = rate > 0.0 ? static_cast<double>(total - done) / rate : 0.0;
    const std::string count = std::to_string(done) + "/" + std::to_string(total);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1f fps", rate);
    const std::string full = count + " frames  " + speed + "  " + clock(left) + " left";
    if (columns <= 0) return full;
    const int room = columns - 1;
    auto fits = [&](const std::string& s) { return static_cast<int>(s.size()) <= room; };
    // A bar of at least 10 cells when it fits beside the whole text.
    const int barCells = room - static_cast<int>(full.size()) - 3;
    if (barCells >= 10) {
        const int filled =
            total > 0 ? static_cast<int>(static_cast<long long>(barCells) * done / total) : 0;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(static_cast<std::size_t>(barCells), '.');
        return "[" + bar + "] " + full;
    }
    // Ordered from widest to narrowest, so the first that fits tells the most.
    for (const std::string& s :
         {full, count + " " + speed + " " + clock(left), count + " " + clock(left), count}) {
        if (fits(s)) return s;
    }
    return count.substr(0, room > 0 ? static_cast<std::size_t>(room) : 0);
}

std::string summaryLine(long frames, double elapsed, std::uint64_t outputBytes,
                        const std::string& output) {
    char text[160];
    std::snprintf(text, sizeof text, "%ld frames in %s (%.1f s), %.1f fps on average, ", frames,
                  clock(elapsed).c_str(), elapsed,
                  elapsed > 0.0 ? static_cast<double>(frames) / elapsed : 0.0);
    // The name is appended as a string, so its length is not bound by the buffer.
    return text + megabytes(outputBytes) + " written to " + output;
}

// lastPrint begins at the start time, so the first line waits a full interval.
Progress::Progress(long total_, std::FILE* out_)
    : total(total_),
      out(out_),
      terminal(isatty(fileno(out_)) != 0),
      start(std::chrono::steady_clock::now()),
      lastPrint(start) {}

double Progress::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Progress::update(long done) {
    lastDone = done;
    const auto now = std::chrono::steady_clock::now();
    const auto interval =
        terminal ? std::chrono::milliseconds(100) : std::chrono::milliseconds(2000);
    if (now - lastPrint < interval) return;
    lastPrint = now;
    print(done);
}

void Progress::end() {
    print(lastDone);
    if (terminal) std::fputc('\n', out);
    std::fflush(out);
}

void Progress::finish(std::uint64_t outputBytes, const std::string& output) {
    end();
    std::fprintf(out, "%s\n", summaryLine(lastDone, elapsed(), outputBytes, output).c_str());
    std::fflush(out);
}

void Progress::print(long done) {
    if (terminal) {
        const int columns = terminalColumns(fileno(out));
        std::string line = progressLine(done, total, elapsed(), columns);
        // Spaces wipe what a longer earlier line left; the line stays one column short of the
        // edge so it never wraps.
        line.resize(static_cast<std::size_t>(columns > 1 ? columns - 1 : 0), ' ');
        std::fprintf(out, "\r%s", line.c_str());
    } else {
        std::fprintf(out, "%s\n", progressLine(done, total, elapsed(), 0).c_str());
    }
    // A line without a newline could otherwise sit in the stream's buffer.
    std::fflush(out);
}

}  // namespace quorvane::capture
