#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/PlayerOptions.h"
#include "app/RunDemo.h"
#include "platform/DataFolder.h"
#include "platform/HeapReuse.h"

int main(int argc, char** argv) {
    using namespace quorvane;
    platform::keepFreedHeapForReuse();
    const ParsedPlayerOptions parsed = parsePlayerOptions(argc, argv);
    if (parsed.exitCode) return *parsed.exitCode;
    const PlayerOptions& options = parsed.options;
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
        std::fprintf(stderr, "quorvane: -C %s: %s\n", options.directory.c_str(),
                     std::strerror(errno));
        return couldNotRun;
    }
    // Before any window: without the data there is nothing to play.
    std::string error;
    if (!platform::enterDataFolder(error)) {
        std::fprintf(stderr, "quorvane: %s\n", error.c_str());
        return couldNotRun;
    }
    return runDemo(options);
}
