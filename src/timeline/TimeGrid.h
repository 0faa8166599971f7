#pragma once

#include <cstdint>

namespace quorvane {

// Demo time is measured on two grids. Simulations step on a fixed grid of 1/60 s anchored at
// 0, whatever the frame rate, so a scene is the same at 4 or 144 frames per second. A run at
// a frame rate shows frame i at i / fps; frames between grid points draw the simulations
// interpolated between the two nearest ones.
inline constexpr int simulationRate = 60;

// Time of grid point g; a frame of a 60 fps run lands on it bit for bit.
inline double gridTime(std::int64_t g) {
    return static_cast<double>(g) / static_cast<double>(simulationRate);
}

// The last grid point at or before t: gridTime(g) <= t < gridTime(g + 1).
std::int64_t gridPointAtOrBefore(double t);

// The last grid point strictly before t.
inline std::int64_t gridPointBefore(double t) {
    const std::int64_t g = gridPointAtOrBefore(t);
    return gridTime(g) < t ? g : g - 1;
}

// Frame i of a run from 0 at fps frames per second.
inline double runFrameTime(std::int64_t i, double fps) { return static_cast<double>(i) / fps; }

// How many frames of that run come before t (frames 0 .. result - 1 have times below t).
std::int64_t runFramesBefore(double t, double fps);

// Frame i of a sequence that starts at `from`. When `from` is itself a frame of the run from
// 0, the sequence's frames are the run's very frames (same times, bit for bit), so a capture
// from anywhere shows what a run from 0 shows.
double sequenceFrameTime(double from, double fps, std::int64_t i);

}  // namespace quorvane
