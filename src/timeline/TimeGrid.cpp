#include "timeline/TimeGrid.h"

#include <cmath>

namespace quorvane {

namespace {
// Far beyond any piece, still far inside the integer range.
constexpr double timeLimit = 1e9;
}  // namespace

std::int64_t gridPointAtOrBefore(double t) {
    if (!(t > -timeLimit)) t = -timeLimit;
    if (t > timeLimit) t = timeLimit;
    auto g = static_cast<std::int64_t>(std::floor(t * simulationRate));
    // The product may round across a grid point; settle it with the times themselves.
    while (gridTime(g + 1) <= t) ++g;
    while (gridTime(g) > t) --g;
    return g;
}

std::int64_t runFramesBefore(double t, double fps) {
    if (!(t > 0.0) || !(fps > 0.0)) return 0;
    if (t > timeLimit) t = timeLimit;
    auto n = static_cast<std::int64_t>(std::ceil(t * fps));
    while (n > 0 && runFrameTime(n - 1, fps) >= t) --n;
    while (runFrameTime(n, fps) < t) ++n;
    return n;
}

double sequenceFrameTime(double from, double fps, std::int64_t i) {
    const double index = std::nearbyint(from * fps);
    if (std::fabs(index) < 9e15 && runFrameTime(static_cast<std::int64_t>(index), fps) == from) {
        return runFrameTime(static_cast<std::int64_t>(index) + i, fps);
    }
    return from + static_cast<double>(i) / fps;
}

}  // namespace quorvane
