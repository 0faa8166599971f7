/*
 * Turns a list of per-frame timings into statistics, a text report, a CSV file and a plot. The
 * samples are first grouped by their rows text with summarise and taken as a whole with overall;
 * both hand their frames to fillStats, which sorts copies of the times to pick the median and the
 * 95th percentile. The report uses only those results, the CSV only the raw samples, and the plot
 * both, sending a script to a gnuplot child process that reads its data from a temporary file.
 */
#include "Bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

extern char** environ;

namespace quorvane::capture {

namespace {

// How many times the CPU total the wall total must exceed before benchReport adds its note about a
// busy machine.
constexpr double busyFactor = 1.5;

// Takes the vector by value because it sorts it, which leaves the caller's order alone. Empty
// input returns all zeros.
TimeStats timeStats(std::vector<double> ms) {
    TimeStats s;
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return s;
    // Picks the nearest rank without interpolating; adding 0.5 before the cast rounds. With 10
    // values, q = 0.5 gives 4.5 + 0.5 = 5, the upper of the two middle values, and q = 0.95 gives
    // 9.05, hence index 9, the largest.
    auto at = [&](double q) {
        const std::size_t i =
            static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1) + 0.5);
        return ms[std::min(i, ms.size() - 1)];
    };
    s.median = at(0.5);
    s.p95 = at(0.95);
    s.worst = ms.back();
    for (double v : ms) s.total += v;
    return s;
}

// Fills only the frame count and the two time blocks; rows, start, end and runs are left to the
// caller.
void fillStats(SceneStats& s, const std::vector<const FrameSample*>& frames) {
    std::vector<double> wall, cpu;
    for (const FrameSample* f : frames) {
        wall.push_back(f->milliseconds);
        cpu.push_back(f->cpuMilliseconds);
    }
    s.frames = static_cast<long>(frames.size());
    s.wall = timeStats(std::move(wall));
    s.cpu = timeStats(std::move(cpu));
}

std::string csvText(const std::vector<FrameSample>& samples) {
    std::string text = "time,wall_ms,cpu_ms,rows\n";
    char line[128];
    for (const auto& f : samples) {
        std::snprintf(line, sizeof line, "%.6f,%.4f,%.4f,", f.time, f.milliseconds,
                      f.cpuMilliseconds);
        // The rows text is appended as a string, outside the fixed buffer, so its length is not
        // limited by line.
        text += line + f.rows + "\n";
    }
    return text;
}

}  // namespace

// Groups frames by identical rows text. Rows A, A, B, A give two scenes: A with 3 frames and 2
// runs, then B with 1 frame and 1 run. The end of A is its last frame, so its span also covers the
// time when B was showing.
std::vector<SceneStats> summarise(const std::vector<FrameSample>& samples) {
    std::vector<SceneStats> scenes;
    std::map<std::string, std::size_t> index;
    // Runs parallel to scenes: index maps a rows text to one position valid in both. The pointers
    // refer into samples, which stays unchanged throughout.
    std::vector<std::vector<const FrameSample*>> frames;
    const std::string* previous = nullptr;
    for (const auto& f : samples) {
        // emplace keeps an existing entry, so a known scene returns its old position; a new one
        // gets scenes.size(), the slot that the push_back below fills.
        auto [it, added] = index.emplace(f.rows, scenes.size());
        if (added) {
            scenes.push_back({});
            scenes.back().rows = f.rows;
            scenes.back().start = f.time;
            frames.emplace_back();
        }
        scenes[it->second].end = f.time;
        // A run begins at the first frame and wherever the rows differ from the frame before.
        if (!previous || *previous != f.rows) ++scenes[it->second].runs;
        previous = &f.rows;
        frames[it->second].push_back(&f);
    }
    for (std::size_t i = 0; i < scenes.size(); ++i) fillStats(scenes[i], frames[i]);
    return scenes;
}

// Treats all the samples as one scene. The runs field stays 0, and the report prints an empty cell
// for it.
SceneStats overall(const std::vector<FrameSample>& samples) {
    SceneStats s;
    s.rows = "all";
    std::vector<const FrameSample*> frames;
    for (const auto& f : samples) frames.push_back(&f);
    if (!samples.empty()) {
        s.start = samples.front().time;
        s.end = samples.back().time;
    }
    fillStats(s, frames);
    return s;
}

std::string benchReport(const std::vector<SceneStats>& scenes, const SceneStats& total,
                        const BenchSetting& setting) {
    std::string out;
    char line[320];
    std::snprintf(line, sizeof line, "%-15s %-12s %4s %7s %9s %9s %9s %9s %9s\n", "span (s)",
                  "rows", "runs", "frames", "wall med", "wall p95", "cpu med", "cpu p95", "worst");
    out += line;
    // The span and runs arrive as text so that the total line can show a word and a blank in those
    // columns.
    auto row = [&](const SceneStats& s, const char* span, const char* runs) {
        std::snprintf(line, sizeof line,
                      "%-15s %-12s %4s %7ld %6.2f ms %6.2f ms %6.2f ms %6.2f ms %6.2f ms\n", span,
                      s.rows.c_str(), runs, s.frames, s.wall.median, s.wall.p95, s.cpu.median,
                      s.cpu.p95, s.wall.worst);
        out += line;
    };
    for (const auto& s : scenes) {
        char span[48], runs[16];
        std::snprintf(span, sizeof span, "%.2f-%.2f", s.start, s.end);
        std::snprintf(runs, sizeof runs, "%d", s.runs);
        row(s, span, runs);
    }
    row(total, "total", "");
    // The rasteriser's threads let CPU time exceed wall time on an idle machine; wall time far
    // above CPU time means the process was waiting for a processor.
    if (total.cpu.total > 0.0 && total.wall.total > busyFactor * total.cpu.total) {
        std::snprintf(line, sizeof line,
                      "note: the wall time is %.1fx the CPU time: the machine was busy, so the "
                      "wall columns say more about the load than about the piece; compare CPU "
                      "times\n",
                      total.wall.total / total.cpu.total);
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "bench: %ld frames at %dx%d, %s fps step, %zu scenes: median %.2f ms wall "
                  "%.2f ms CPU, p95 %.2f ms wall %.2f ms CPU, worst %.2f ms wall, %.2f s "
                  "drawing, %.2f s CPU\n",
                  total.frames, setting.width, setting.height, setting.rate.c_str(), scenes.size(),
                  total.wall.median, total.cpu.median, total.wall.p95, total.cpu.p95,
                  total.wall.worst, total.wall.total / 1000.0, total.cpu.total / 1000.0);
    out += line;
    return out;
}

bool writeBenchCsv(const std::string& path, const std::vector<FrameSample>& samples,
                   std::string& error) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = csvText(samples);
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose is called even after a short write, so the file is always closed, and its result
    // matters because buffered data may fail only when flushed.
    if (std::fclose(f) != 0 || !ok) {
        error = path + ": write error";
        return false;
    }
    return true;
}

// Writes the samples to a temporary file, builds the script in memory, pipes it to gnuplot and
// waits for the exit. Returns true only when the child started and exited with status 0.
bool writeBenchPlot(const std::string& path, const std::string& gnuplot,
                    const std::vector<FrameSample>& samples, const std::vector<SceneStats>& scenes,
                    const BenchSetting& setting, std::string& error) {
    // mkstemp overwrites the X characters in place, so this must be a writable array; the finished
    // name is copied to dataPath afterwards.
    char dataTemplate[] = "/tmp/quorvane-bench-XXXXXX";
    const int dataFd = mkstemp(dataTemplate);
    if (dataFd < 0) {
        error = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    close(dataFd);
    const std::string dataPath = dataTemplate;
    std::string data;
    char line[96];
    for (const auto& f : samples) {
        std::snprintf(line, sizeof line, "%.6f %.4f %.4f\n", f.time, f.milliseconds,
                      f.cpuMilliseconds);
        data += line;
    }
    FILE* df = std::fopen(dataPath.c_str(), "w");
    if (df) {
        std::fwrite(data.data(), 1, data.size(), df);
        std::fclose(df);
    }
    // The script reaches gnuplot on its standard input; the paths are quoted for gnuplot.
    auto quoted = [](const std::string& s) {
        std::string q = "'";
        // Inside single quotes gnuplot reads a doubled quote as one, so it's becomes 'it''s'.
        for (char c : s) q += (c == '\'') ? std::string("''") : std::string(1, c);
        return q + "'";
    };
    std::string script = "set terminal pngcairo size 1600,600\nset output " + quoted(path) +
                         "\nset xlabel 'demo time (s)'\nset ylabel 'frame time (ms)'\n"
                         "set grid\nset key top right opaque\n";
    script += "set title " +
              quoted("quorvane-capture --bench: " + std::to_string(setting.width) + "x" +
                     std::to_string(setting.height) + " at " + setting.rate + " fps") +
              "\n";
    script += "set yrange [0:*]\n";
    // Without samples there is no first or last time, and the x range is left to gnuplot.
    if (!samples.empty()) {
        std::snprintf(line, sizeof line, "set xrange [%.3f:%.3f]\n", samples.front().time,
                      samples.back().time);
        script += line;
    }
    int label = 0;
    // Each scene is marked once, at its first start, even if it returns later.
    for (const auto& s : scenes) {
        std::snprintf(line, sizeof line,
                      "set arrow from %.3f, graph 0 to %.3f, graph 1 nohead lc rgb '#bbbbbb'\n",
                      s.start, s.start);
        script += line;
        ++label;
        // The height cycles through four levels, 0.93, 0.89, 0.85 and 0.97 of the graph, so that
        // names of scenes close together overlap less.
        std::snprintf(line, sizeof line, "set label %d %s at %.3f, graph %.2f font ',8'\n", label,
                      quoted(s.rows).c_str(), s.start, 0.97 - 0.04 * (label % 4));
        script += line;
    }
    // A 60 Hz display shows a frame every 16.7 ms: frames above that line miss it.
    script += "plot " + quoted(dataPath) + " using 1:2 title 'wall' with lines lc rgb '#1f77b4', " +
              quoted(dataPath) + " using 1:3 title 'CPU' with lines lc rgb '#2ca02c', " +
              "16.667 title '16.7 ms (60 Hz)' with lines dt 2 lw 2 lc rgb '#d62728'\n";

    int fds[2];
    if (pipe(fds) != 0) {
        std::remove(dataPath.c_str());
        error = "cannot make a pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The child must not keep a copy of the write end, or its standard input would never reach end
    // of file.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string program = gnuplot;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn does not search PATH, so gnuplot must be given as a path to the program. With no
    // arguments, it takes its commands from standard input.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc == 0) {
        const char* p = script.data();
        std::size_t left = script.size();
        // write may accept fewer bytes than asked, so the loop advances by what was taken.
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // Closing the last write end gives gnuplot its end of file. It has to come before waitpid, or
    // both processes would wait for each other.
    close(fds[1]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    // Removed only after the wait, since gnuplot opens the data file while it runs the script.
    std::remove(dataPath.c_str());
    // If the spawn failed, status is still 0 and would look like a normal exit, so rc is tested as
    // well.
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "gnuplot could not draw " + path;
        return false;
    }
    return true;
}

}  // namespace quorvane::capture
