#pragma once

#include "cli/ExitStatus.h"

namespace quorvane {

struct PlayerOptions;

// Exit codes: the piece played or the person closed it; it could not run (no display, no
// window, missing extensions, no music stream, no data). Bad options end with 2 before this;
// a --display beyond the monitors, known only once video starts, ends with 2 here.
inline constexpr int played = cli::exitDone;
inline constexpr int couldNotRun = cli::exitFailed;

// Runs the whole piece as the options ask (the dialog first unless a display option skips
// it); the result is the exit code.
int runDemo(const PlayerOptions& options);

}  // namespace quorvane
