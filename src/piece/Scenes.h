#pragma once

#include <vector>

namespace quorvane {

// The moments at which a row of the script begins, each once, in order: where the player's
// previous / next scene keys go.
std::vector<double> sceneStarts();

// The scene start before `t`. Within the first second of a scene that is the one before, so a
// second press keeps going back; 0 before the first.
double previousSceneStart(double t);
// The first scene start after `t`; `t` itself when none is left.
double nextSceneStart(double t);

}  // namespace quorvane
