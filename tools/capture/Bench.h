#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::capture {

struct FrameSample {
    double time;          // demo time
    double milliseconds;  // to draw it, glFinish included
    std::string rows;     // the active rows in drawing order, e.g. "8 7 5"; "-" for none
};

struct SceneStats {
    std::string rows;
    double start = 0.0, end = 0.0;  // first and last frame time of the scene
    long frames = 0;
    int runs = 0;  // separate stretches in which it is on screen
    double median = 0.0, p95 = 0.0, worst = 0.0, total = 0.0;
};

// Scenes in order of first appearance; a scene that comes back adds to its first entry.
std::vector<SceneStats> summarise(const std::vector<FrameSample>& samples);
SceneStats overall(const std::vector<FrameSample>& samples);

// The per-scene table, the total, and as its last line a one-line summary.
std::string benchReport(const std::vector<SceneStats>& scenes, const SceneStats& total, int width,
                        int height, int fps);
bool writeBenchCsv(const std::string& path, const std::vector<FrameSample>& samples,
                   std::string& error);
// Runs gnuplot (no shell) to draw frame time against demo time with the scenes marked.
bool writeBenchPlot(const std::string& path, const std::string& gnuplot,
                    const std::vector<FrameSample>& samples, const std::vector<SceneStats>& scenes,
                    std::string& error);

}  // namespace quorvane::capture
