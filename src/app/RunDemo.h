#pragma once

namespace quorvane {

// Runs the whole piece; the result is the exit code (0 on every path).
int runDemo();

}  // namespace quorvane
