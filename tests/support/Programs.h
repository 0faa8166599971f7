#pragma once

#include <set>
#include <string>
#include <vector>

namespace quorvane::test {

struct Program {
    std::string name;  // as its --version and its messages name it
    std::string path;
};

// Every program the build makes: the player, the capture tool and the generators.
std::vector<Program> builtPrograms();

// The files an install puts under its prefix, relative to it ("bin/quorvane", ...).
std::set<std::string> installedFiles();

}  // namespace quorvane::test
