#pragma once

// Ctrl-C, SIGTERM and SIGHUP (the terminal closed) during a capture. The first asks the
// drawing to stop, so the output can be finished with the frames drawn so far; a second ends
// the program at once, removing the temporary files and killing the encoder registered here.
// The handler touches nothing but fixed slots and async-signal-safe calls.

#include <sys/types.h>

#include <string>

namespace quorvane::capture::stop {

// Catches SIGINT, SIGTERM and SIGHUP. `atOnce`: the first signal already ends the program (for work
// that cannot be cut short, such as one frame).
void install(bool atOnce);
// 0 while no signal came; else the signal that asked to stop.
int requested();

// A file the program removes when a signal ends it at once; the slot, or -1 when all are taken.
int removeOnAbort(const std::string& path);
// The file in `slot` is complete (or gone): left alone from now on.
void forget(int slot);
// A child leading its own process group, killed with the group when a signal ends the
// program at once; 0 for none.
void killOnAbort(pid_t pid);

}  // namespace quorvane::capture::stop
