#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::capture {

struct FrameSample {
    double time;          // demo time
    double milliseconds;  // wall time to draw it, glFinish included
    double
        cpuMilliseconds;  // CPU time the whole process spent on it (the rasteriser's threads too)
    std::string rows;     // the active rows in drawing order, e.g. "8 7 5"; "-" for none
};

struct TimeStats {
    double median = 0.0, p95 = 0.0, worst = 0.0, total = 0.0;
};

struct SceneStats {
    std::string rows;
    double start = 0.0, end = 0.0;  // first and last frame time of the scene
    long frames = 0;
    int runs = 0;  // separate stretches in which it is on screen
    TimeStats wall, cpu;
};

// Scenes in order of first appearance; a scene that comes back adds to its first entry.
std::vector<SceneStats> summarise(const std::vector<FrameSample>& samples);
SceneStats overall(const std::vector<FrameSample>& samples);

// What was measured: the frame size and the frame rate as given ("60", "30000/1001").
struct BenchSetting {
    int width = 0, height = 0;
    std::string rate;
};

// The per-scene table, the total, a note when the wall time is far above the CPU time (the
// machine was busy), and as its last line a one-line summary.
std::string benchReport(const std::vector<SceneStats>& scenes, const SceneStats& total,
                        const BenchSetting& setting);
bool writeBenchCsv(const std::string& path, const std::vector<FrameSample>& samples,
                   std::string& error);
// Runs gnuplot (no shell) to draw wall and CPU frame time against demo time with the scenes
// marked, the 16.7 ms budget of a 60 Hz display, and a title with the size and rate.
bool writeBenchPlot(const std::string& path, const std::string& gnuplot,
                    const std::vector<FrameSample>& samples, const std::vector<SceneStats>& scenes,
                    const BenchSetting& setting, std::string& error);

}  // namespace quorvane::capture
