// The Debian package as a distribution builds it (ctest's package-build runs
// packaging/build-deb.sh: dpkg-buildpackage on debian/, only the targets the package installs)
// and as dpkg, lintian and a user see it: its fields, files and dependencies, hardened and
// stripped programs with their debug symbols in the -dbgsym package, and the unpacked capture
// tool finding its data from any folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "image/Image.h"
#include "support/Process.h"
#include "support/Programs.h"
#include "support/TempFolder.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

const std::string version = QUORVANE_PROJECT_VERSION;

// Package names in a Depends-style field, alternatives included, versions dropped.
std::set<std::string> packageNames(const std::string& depends) {
    std::set<std::string> names;
    std::string name;
    bool inVersion = false;
    for (char c : depends + ",") {
        if (c == '(') inVersion = true;
        if (c == ')') inVersion = false;
        if (inVersion) continue;
        if (c == ',' || c == '|' || c == ' ' || c == '\n') {
            if (!name.empty()) names.insert(name);
            name.clear();
        } else if (c != ')') {
            name += c;
        }
    }
    return names;
}

// The files (not folders) of a .deb, as absolute paths.
std::set<std::string> contents(const fs::path& deb) {
    const auto r = test::runProcess({"dpkg-deb", "--contents", deb.string()});
    std::set<std::string> files;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == 'd') continue;
        files.insert(line.substr(line.find("./") + 1));
    }
    return files;
}

class Package : public ::testing::Test {
  protected:
    // ctest's package-build test made the package (packaging/build-deb.sh BUILD/package-test
    // --source); every test here reads what it left.
    static void SetUpTestSuite() {
        folder = new fs::path(test::buildDir() + "/package-test");
        // Each test runs in its own process, maybe beside another: each unpacks for itself.
        unpacked = new fs::path(test::makeTempFolder("unpacked"));
        if (fs::exists(deb())) {
            test::runProcess({"dpkg-deb", "-x", deb().string(), unpacked->string()});
        }
    }
    static void TearDownTestSuite() {
        delete folder;
        delete unpacked;
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(deb())) << deb() << " is missing: ctest -R package builds it";
    }

    static fs::path stage() { return *folder / "package"; }
    static fs::path deb() { return *folder / ("quorvane_" + version + "_amd64.deb"); }
    static fs::path dbgsym() { return stage() / ("quorvane-dbgsym_" + version + "_amd64.deb"); }
    static std::string field(const std::string& name) {
        auto r = test::runProcess({"dpkg-deb", "--field", deb().string(), name});
        while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }
    static fs::path program(const std::string& name) { return *unpacked / "usr/games" / name; }

    static inline fs::path* folder = nullptr;
    static inline fs::path* unpacked = nullptr;
};

const std::vector<std::string> programs = {"quorvane", "quorvane-capture"};

}  // namespace

TEST_F(Package, FieldsNameAGameWithItsVersion) {
    EXPECT_EQ(field("Package"), "quorvane");
    EXPECT_EQ(field("Version"), version);  // debian/changelog follows the project
    EXPECT_EQ(field("Architecture"), "amd64");
    EXPECT_EQ(field("Section"), "games");
    EXPECT_EQ(field("Priority"), "optional");
    EXPECT_NE(field("Maintainer"), "");
    EXPECT_EQ(field("Description").substr(0, 48),
              "self-running real-time piece of music and pictur");
}

TEST_F(Package, FilesAreTheInstallWithTheProgramsInUsrGames) {
    std::set<std::string> expected;
    for (const std::string& file : test::installedFiles()) {
        std::string path = "/usr/" + file;
        if (file.rfind("bin/", 0) == 0) path = "/usr/games/" + file.substr(4);
        if (file.rfind("share/man/", 0) == 0) path += ".gz";  // dh compresses the pages
        expected.insert(path);
    }
    expected.insert("/usr/share/doc/quorvane/changelog.gz");
    expected.insert("/usr/share/lintian/overrides/quorvane");
    EXPECT_EQ(contents(deb()), expected);
}

TEST_F(Package, DependsOnWhatItLoadsAndRecommendsTheDrivers) {
    const std::set<std::string> depends = packageNames(field("Depends"));
    // SDL opens EGL itself for the capture tool.
    EXPECT_TRUE(depends.count("libegl1")) << field("Depends");
    // Mesa's drivers, the Wayland title bar and ffmpeg are wanted, not needed: a vendor's GL
    // driver stands in for Mesa's, X11 draws its own title bars, videos are optional.
    EXPECT_EQ(packageNames(field("Recommends")),
              (std::set<std::string>{"ffmpeg", "libdecor-0-plugin-1-cairo", "libgl1-mesa-dri"}));
    for (const char* recommended : {"ffmpeg", "libdecor-0-plugin-1-cairo", "libgl1-mesa-dri"}) {
        EXPECT_FALSE(depends.count(recommended)) << recommended;
    }
    EXPECT_EQ(packageNames(field("Suggests")), (std::set<std::string>{"gnuplot-nox", "gnuplot"}));

    // Every library the packaged programs name comes from a package the .deb depends on.
    for (const std::string& name : programs) {
        const std::string file = program(name).string();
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
        EXPECT_GT(checked, 5) << name;
    }
}

TEST_F(Package, ProgramsAreHardenedAndTheirSymbolsAreInTheDbgsymPackage) {
    ASSERT_TRUE(fs::exists(dbgsym()));
    const std::set<std::string> debugFiles = contents(dbgsym());
    for (const std::string& name : programs) {
        const std::string file = program(name).string();
        const auto header = test::runProcess({"readelf", "-W", "-h", "-l", "-d", "-S", file});
        ASSERT_EQ(header.exitCode, 0) << header.err;
        const std::string& h = header.out;
        EXPECT_NE(h.find("DYN (Position-Independent Executable file)"), std::string::npos) << name;
        EXPECT_NE(h.find("GNU_RELRO"), std::string::npos) << name;
        EXPECT_NE(h.find("BIND_NOW"), std::string::npos) << name;
        const std::string stack = h.substr(h.find("GNU_STACK"), h.find('\n', h.find("GNU_STACK")));
        EXPECT_EQ(stack.find("RWE"), std::string::npos) << name << ": " << stack;
        // Stripped: no symbol table, no compiler notes, no DWARF.
        for (const char* section : {" .symtab ", " .comment ", " .debug_info "}) {
            EXPECT_EQ(h.find(section), std::string::npos) << name << " keeps " << section;
        }
        // _FORTIFY_SOURCE: the checked variants of the C library's string and print calls.
        const auto symbols = test::runProcess({"readelf", "-W", "--dyn-syms", file});
        EXPECT_TRUE(std::regex_search(symbols.out, std::regex(R"(__\w+_chk)"))) << name;

        // The debug symbols sit under the program's build id in the -dbgsym package.
        const auto notes = test::runProcess({"readelf", "-n", file});
        std::smatch id;
        ASSERT_TRUE(std::regex_search(notes.out, id, std::regex(R"(Build ID: ([0-9a-f]{2})(\w+))")))
            << notes.out;
        const std::string debug =
            "/usr/lib/debug/.build-id/" + id[1].str() + "/" + id[2].str() + ".debug";
        EXPECT_TRUE(debugFiles.count(debug)) << name << " has no " << debug;
    }
}

TEST_F(Package, LintianFindsNothingEvenPedantic) {
    const fs::path changes = stage() / ("quorvane_" + version + "_amd64.changes");
    const fs::path dsc = stage() / ("quorvane_" + version + ".dsc");
    // Errors and warnings, and the pedantic and informational tags too: each one is fixed or
    // overridden with its reason in debian/*lintian-overrides.
    const auto r = test::runProcess({"lintian", "--pedantic", "--display-info", "--fail-on",
                                     "error,warning,info,pedantic", changes.string(), dsc.string()},
                                    {}, 600);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(Package, UnpackedCaptureFindsItsDataFromAnEmptyFolder) {
    const test::TempFolder work("unpacked-capture");
    const auto r = test::runProcess(
        {program("quorvane-capture").string(), "--at", "20", "--size", "160x120", "-o", "x.png"},
        {}, 300, work.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // every data file found under /usr/share/quorvane beside usr/games
    Image frame(work.file("x.png").c_str());
    ASSERT_EQ(frame.pixelType, Rgba) << frame.error;
    EXPECT_EQ(frame.width, 160);
    long lit = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
        lit += std::max({frame.pixels[i], frame.pixels[i + 1], frame.pixels[i + 2]}) > 40;
    }
    EXPECT_GT(lit, 160 * 80 / 10);
}
