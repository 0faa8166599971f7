#include <cstdio>
#include <string>

#include "app/RunDemo.h"
#include "cli/CommandLine.h"
#include "platform/DataFolder.h"

namespace {

constexpr const char* usage =
    "usage: quorvane [--help] [--version]\n"
    "\n"
    "Plays the piece: a settings dialog, then about 140 seconds of music and pictures.\n"
    "The data is read from data/ in the working folder, else from the installed data.\n"
    "\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
    quorvane::cli::CommandLine line("quorvane", usage, {});
    if (const auto code = line.parse(argc, argv)) return *code;
    if (!line.operands().empty()) {
        return line.refuse("unexpected argument \"" + line.operands().front() + "\" (see --help)");
    }
    std::string error;
    if (!quorvane::platform::enterDataFolder(error)) {
        std::fprintf(stderr, "quorvane: %s\n", error.c_str());
        return 1;
    }
    return quorvane::runDemo();
}
