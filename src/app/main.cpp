/*
 * Reads the options, settles the working folder and then runs the piece, ending early with an exit
 * code if a step fails.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/PlayerOptions.h"
#include "app/RunDemo.h"
#include "cli/ExitStatus.h"
#include "platform/DataFolder.h"
#include "platform/HeapReuse.h"

int main(int argc, char** argv) {
    using namespace quorvane;
    platform::keepFreedHeapForReuse();
    const ParsedPlayerOptions parsed = parsePlayerOptions(argc, argv);
    // Tests for presence, since --help ends the program with 0.
    if (parsed.exitCode) return *parsed.exitCode;
    const PlayerOptions& options = parsed.options;
    // Comes before enterDataFolder, whose search starts from the working folder.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
        return cli::fail("quorvane", "-C " + options.directory + ": " + std::strerror(errno));
    }
    // Before any window: without the data there is nothing to play.
    std::string error;
    if (!platform::enterDataFolder(error)) return cli::fail("quorvane", error);
    return runDemo(options);
}
