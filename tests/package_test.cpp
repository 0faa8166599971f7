// The Debian package as apt sees it: its name, version, file list and dependencies, made by
// CPack from the build into a scratch folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/Programs.h"
#include "support/TempFolder.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

std::string field(const fs::path& deb, const std::string& name) {
    auto r = test::runProcess({"dpkg-deb", "--field", deb.string(), name});
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

// Package names in a Depends field, alternatives included, versions dropped.
std::set<std::string> packageNames(const std::string& depends) {
    std::set<std::string> names;
    std::string name;
    bool inVersion = false;
    for (char c : depends + ",") {
        if (c == '(') inVersion = true;
        if (c == ')') inVersion = false;
        if (inVersion) continue;
        if (c == ',' || c == '|' || c == ' ') {
            if (!name.empty()) names.insert(name);
            name.clear();
        } else if (c != ')') {
            name += c;
        }
    }
    return names;
}

}  // namespace

// One test: making the package is the slow part (about half a minute).
TEST(Package, DebianPackageOfTheInstalledTree) {
    const test::TempFolder scratch("package");
    const fs::path folder = scratch.path();
    const auto made =
        test::runProcess({QUORVANE_CPACK_COMMAND, "--config",
                          test::buildDir() + "/CPackConfig.cmake", "-B", folder.string()},
                         {}, 600, folder.string());
    const fs::path deb = folder / ("quorvane_" QUORVANE_PROJECT_VERSION "_amd64.deb");
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    ASSERT_TRUE(fs::exists(deb)) << made.out << made.err;
    auto field = [&](const std::string& name) { return ::field(deb, name); };

    // Name, version and architecture.
    EXPECT_EQ(field("Package"), "quorvane");
    EXPECT_EQ(field("Version"), QUORVANE_PROJECT_VERSION);
    EXPECT_EQ(field("Architecture"), "amd64");
    EXPECT_EQ(field("Section"), "games");
    EXPECT_EQ(field("Recommends"), "ffmpeg");

    // The installed tree, under /usr.
    const auto r = test::runProcess({"dpkg-deb", "--contents", deb.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> files;
    std::istringstream contents(r.out);
    for (std::string line; std::getline(contents, line);) {
        if (line.front() == 'd') continue;  // folders
        files.insert(line.substr(line.find("./") + 1));
    }
    std::set<std::string> expected;
    for (const std::string& file : test::installedFiles()) expected.insert("/usr/" + file);
    EXPECT_EQ(files, expected);

    // Dependencies: the package of every library the programs load.
    const std::set<std::string> depends = packageNames(field("Depends"));
    // What SDL and Mesa load at run time, beside what the programs link.
    EXPECT_TRUE(depends.count("libegl1"));
    EXPECT_TRUE(depends.count("libgl1-mesa-dri"));
    // Every library the build's programs need comes from a package the .deb depends on.
    for (const char* program : {"quorvane", "quorvane-capture"}) {
        const std::string file = test::buildDir() + "/" + program;
        const auto ldd = test::runProcess({"ldd", file});
        const auto dynamic = test::runProcess({"objdump", "-p", file});
        ASSERT_EQ(ldd.exitCode, 0) << ldd.err;
        std::istringstream lines(ldd.out);
        int checked = 0;
        for (std::string line; std::getline(lines, line);) {
            const auto arrow = line.find("=> /");
            if (arrow == std::string::npos) continue;
            const std::string path = line.substr(arrow + 3, line.find(" (") - arrow - 3);
            // Only the libraries the program names itself: the rest come with those.
            const std::string soname = fs::path(path).filename().string();
            if (dynamic.out.find("NEEDED               " + soname + "\n") == std::string::npos) {
                continue;
            }
            // dpkg knows a library by the folder its package put it in: /lib or /usr/lib.
            std::string package;
            for (const std::string& p : {path, "/usr" + path, path.substr(4)}) {
                const auto owner = test::runProcess({"dpkg", "-S", p});
                if (owner.exitCode == 0) {
                    package = owner.out.substr(0, owner.out.find(':'));
                    break;
                }
            }
            ASSERT_FALSE(package.empty()) << "no package owns " << path;
            EXPECT_TRUE(depends.count(package))
                << soname << " comes from " << package << ", not in Depends: " << field("Depends");
            ++checked;
        }
        EXPECT_GT(checked, 5) << program;
    }
}
