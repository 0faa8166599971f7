#include "piece/Scenes.h"

#include <algorithm>

#include "piece/DemoScript.h"

namespace quorvane {

namespace {

// How far into a scene the previous-scene key still goes to the scene before, in seconds.
constexpr double replayWindow = 1.0;

}  // namespace

std::vector<double> sceneStarts() {
    std::vector<double> starts;
    for (const TimelineEntry& row : demoScript) starts.push_back(row.start);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

double previousSceneStart(double t) {
    const std::vector<double> starts = sceneStarts();
    double previous = 0.0;
    for (const double s : starts) {
        if (s < t - replayWindow) previous = s;
    }
    return previous;
}

double nextSceneStart(double t) {
    for (const double s : sceneStarts()) {
        if (s > t) return s;
    }
    return t;
}

}  // namespace quorvane
