#pragma once

#include <span>
#include <vector>

#include "timeline/TimelineEntry.h"

namespace quorvane {

// The moments at which a row of a script begins, each once, in order: where the previous and
// next scene actions go.
class SceneList {
  public:
    explicit SceneList(std::span<const TimelineEntry> script);

    const std::vector<double>& starts() const { return sceneStarts; }
    // The scene start before `t`. Within the first second of a scene that is the one before, so
    // a second press keeps going back; 0 before the first.
    double previous(double t) const;
    // The first scene start after `t`; `t` itself when none is left.
    double next(double t) const;

  private:
    std::vector<double> sceneStarts;
};

}  // namespace quorvane
