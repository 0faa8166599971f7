#include "cli/ExitStatus.h"

#include <cstdio>
#include <string>

namespace quorvane::cli {

namespace {

void report(std::string_view program, std::string_view message) {
    // One write, so a line from another process cannot land in the middle of it.
    std::string line;
    line.reserve(program.size() + message.size() + 3);
    line.append(program).append(": ").append(message).push_back('\n');
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int refuse(std::string_view program, std::string_view message) {
    report(program, message);
    return exitRefused;
}

int fail(std::string_view program, std::string_view message) {
    report(program, message);
    return exitFailed;
}

int stopped(std::string_view program, int signal, std::string_view message) {
    report(program, message);
    return exitStopped(signal);
}

}  // namespace quorvane::cli
