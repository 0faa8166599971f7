#pragma once

// The exit statuses every program ends with, and the one line on stderr that goes with a
// refusal or a failure, so a script can tell "fix your command" from "something broke".

#include <string_view>

namespace quorvane::cli {

// Did what was asked.
inline constexpr int exitDone = 0;
// Something went wrong while running: the display, the renderer, the encoder, the disk.
inline constexpr int exitFailed = 1;
// The user's input was refused before anything ran: options, times, names, missing data.
inline constexpr int exitRefused = 2;
// Stopped by a signal, as a shell reports it: 130 after Ctrl-C, 143 after SIGTERM.
constexpr int exitStopped(int signal) { return 128 + signal; }

// "PROGRAM: MESSAGE" on stderr, for input refused before anything runs; returns exitRefused.
int refuse(std::string_view program, std::string_view message);
// "PROGRAM: MESSAGE" on stderr, for what went wrong while running; returns exitFailed.
int fail(std::string_view program, std::string_view message);
// "PROGRAM: MESSAGE" on stderr, for work a signal cut short; returns exitStopped(signal).
int stopped(std::string_view program, int signal, std::string_view message);

}  // namespace quorvane::cli
