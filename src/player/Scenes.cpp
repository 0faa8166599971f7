#include "player/Scenes.h"

#include <algorithm>

namespace quorvane {

namespace {

// How far into a scene the previous-scene action still goes to the scene before, in seconds.
constexpr double replayWindow = 1.0;

}  // namespace

SceneList::SceneList(std::span<const TimelineEntry> script) {
    for (const TimelineEntry& row : script) sceneStarts.push_back(row.start);
    std::sort(sceneStarts.begin(), sceneStarts.end());
    sceneStarts.erase(std::unique(sceneStarts.begin(), sceneStarts.end()), sceneStarts.end());
}

double SceneList::previous(double t) const {
    double before = 0.0;
    for (const double s : sceneStarts) {
        if (s < t - replayWindow) before = s;
    }
    return before;
}

double SceneList::next(double t) const {
    for (const double s : sceneStarts) {
        if (s > t) return s;
    }
    return t;
}

}  // namespace quorvane
