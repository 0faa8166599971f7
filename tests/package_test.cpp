// The Debian packages as a distribution builds them (ctest's package-build runs
// packaging/build-deb.sh: the upstream tarball from git archive, dpkg-buildpackage on debian/
// with the headless tests) and as dpkg, lintian, hardening-check, autopkgtest and a user see
// them: quorvane with the programs and quorvane-data with the generated data, their fields,
// files and dependencies, hardened and stripped programs with their debug symbols in the
// -dbgsym package, the tests as installed, and the unpacked packages drawing the build tree's
// frames from any folder.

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

const std::string upstreamVersion = QUORVANE_PROJECT_VERSION;
const std::string sourceDir = QUORVANE_SOURCE_DIR;

// The package's version, upstream version and Debian revision, as debian/changelog gives it.
std::string packageVersion() {
    auto r = test::runProcess(
        {"dpkg-parsechangelog", "-l", sourceDir + "/debian/changelog", "-S", "Version"});
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}
const std::string version = packageVersion();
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

// The lines of a file that are neither empty nor comments.
std::vector<std::string> meaningfulLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() != '#') lines.push_back(line);
    }
    return lines;
}

class Package : public ::testing::Test {
  protected:
    // ctest's package-build test made the packages (packaging/build-deb.sh BUILD/package-test
    // --source); every test here reads what it left.
    static void SetUpTestSuite() {
        folder = new fs::path(test::buildDir() + "/package-test");
        // Each test runs in its own process, maybe beside another: each unpacks for itself,
        // both packages into one tree, as dpkg installs them.
        unpacked = new fs::path(test::makeTempFolder("unpacked"));
        for (const fs::path& package : {deb(), dataDeb()}) {
            if (fs::exists(package)) {
                test::runProcess({"dpkg-deb", "-x", package.string(), unpacked->string()});
            }
        }
    }
    static void TearDownTestSuite() {
        delete folder;
        delete unpacked;
    }
    void SetUp() override {
        for (const fs::path& package : {deb(), dataDeb()}) {
            ASSERT_TRUE(fs::exists(package))
                << package << " is missing: ctest -R package builds it";
        }
    }

    static fs::path stage() { return *folder / "package"; }
    static fs::path deb() { return *folder / ("quorvane_" + version + "_amd64.deb"); }
    static fs::path dataDeb() { return *folder / ("quorvane-data_" + version + "_all.deb"); }
    static fs::path dbgsym() { return stage() / ("quorvane-dbgsym_" + version + "_amd64.deb"); }
    static fs::path changes() { return stage() / ("quorvane_" + version + "_amd64.changes"); }
    static fs::path dsc() { return stage() / ("quorvane_" + version + ".dsc"); }
    static std::string field(const fs::path& package, const std::string& name) {
        auto r = test::runProcess({"dpkg-deb", "--field", package.string(), name});
        while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }
    static std::string field(const std::string& name) { return field(deb(), name); }
    static fs::path program(const std::string& name) { return *unpacked / "usr/games" / name; }

    static inline fs::path* folder = nullptr;
    static inline fs::path* unpacked = nullptr;
};

const std::vector<std::string> programs = {"quorvane", "quorvane-capture"};

}  // namespace

TEST_F(Package, FieldsNameAGameAndItsDataWithTheirVersion) {
    // debian/changelog follows the project: its upstream version, then the Debian revision.
    EXPECT_EQ(version.substr(0, upstreamVersion.size() + 1), upstreamVersion + "-") << version;
    EXPECT_EQ(field("Package"), "quorvane");
    EXPECT_EQ(field("Architecture"), "amd64");
    EXPECT_EQ(field("Multi-Arch"), "no");  // dpkg-deb's answer for a package that names none
    EXPECT_EQ(field(dataDeb(), "Package"), "quorvane-data");
    EXPECT_EQ(field(dataDeb(), "Architecture"), "all");
    // The data serves the programs of any architecture on the machine.
    EXPECT_EQ(field(dataDeb(), "Multi-Arch"), "foreign");
    for (const fs::path& package : {deb(), dataDeb()}) {
        EXPECT_EQ(field(package, "Version"), version) << package;
        EXPECT_EQ(field(package, "Section"), "games") << package;
        EXPECT_EQ(field(package, "Priority"), "optional") << package;
        EXPECT_EQ(field(package, "Homepage"), "https://quorvane.org/") << package;
        EXPECT_NE(field(package, "Maintainer"), "") << package;
        EXPECT_EQ(field(package, "Description").substr(0, 48),
                  "self-running real-time piece of music and pictur")
            << package;
    }
    EXPECT_EQ(field(dataDeb(), "Source"), "quorvane");
    const std::string synopsis = field(dataDeb(), "Description");
    EXPECT_EQ(synopsis.substr(0, synopsis.find('\n')),
              "self-running real-time piece of music and pictures - data");
}

TEST_F(Package, FilesAreTheInstallWithTheDataInItsOwnPackage) {
    std::set<std::string> programFiles;
    std::set<std::string> dataFiles;
    for (const std::string& file : test::installedFiles()) {
        std::string path = "/usr/" + file;
        if (file.rfind("bin/", 0) == 0) path = "/usr/games/" + file.substr(4);
        if (file.rfind("share/man/", 0) == 0) path += ".gz";  // dh compresses the pages
        (file.rfind("share/quorvane/", 0) == 0 ? dataFiles : programFiles).insert(path);
    }
    // Each package has debian/copyright (in place of the licence the install puts there), its
    // changelog and its lintian overrides; the player's has the README.
    programFiles.insert("/usr/share/doc/quorvane/changelog.Debian.gz");
    programFiles.insert("/usr/share/doc/quorvane/README.md.gz");
    programFiles.insert("/usr/share/lintian/overrides/quorvane");
    for (const char* doc : {"copyright", "changelog.Debian.gz"}) {
        dataFiles.insert(std::string("/usr/share/doc/quorvane-data/") + doc);
    }
    dataFiles.insert("/usr/share/lintian/overrides/quorvane-data");
    EXPECT_EQ(contents(deb()), programFiles);
    EXPECT_EQ(contents(dataDeb()), dataFiles);
    // The copyright file is Debian's, in the machine-readable format.
    std::ifstream copyright(*unpacked / "usr/share/doc/quorvane/copyright");
    std::string first;
    std::getline(copyright, first);
    EXPECT_EQ(first, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
}

TEST_F(Package, DependsOnWhatItLoadsAndItsOwnDataAndSuggestsFfmpeg) {
    const std::set<std::string> depends = packageNames(field("Depends"));
    // SDL opens EGL itself for the capture tool.
    EXPECT_TRUE(depends.count("libegl1")) << field("Depends");
    // The data of this very build: the same source version, whatever the architecture.
    EXPECT_NE(field("Depends").find("quorvane-data (= " + version + ")"), std::string::npos)
        << field("Depends");
    EXPECT_EQ(packageNames(field(dataDeb(), "Depends")), std::set<std::string>{})
        << field(dataDeb(), "Depends");
    // Mesa's drivers and the Wayland title bar are wanted, not needed: a vendor's GL driver
    // stands in for Mesa's, X11 draws its own title bars. Playing the piece is the package's
    // job; ffmpeg (for the capture tool's videos) and gnuplot (its plots) are only suggested.
    EXPECT_EQ(packageNames(field("Recommends")),
              (std::set<std::string>{"libdecor-0-plugin-1-cairo", "libgl1-mesa-dri"}));
    EXPECT_EQ(packageNames(field("Suggests")),
              (std::set<std::string>{"ffmpeg", "gnuplot-nox", "gnuplot"}));
    for (const char* wanted : {"ffmpeg", "libdecor-0-plugin-1-cairo", "libgl1-mesa-dri"}) {
        EXPECT_FALSE(depends.count(wanted)) << wanted;
    }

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

TEST_F(Package, BuildKeepsOurWarningsWithoutWerrorAndRunsTheHeadlessTests) {
    std::ifstream log(stage() / "build.log");
    ASSERT_TRUE(log) << stage() / "build.log";
    long compiled = 0;
    long testsRun = 0;
    for (std::string line; std::getline(log, line);) {
        std::smatch summary;
        if (std::regex_match(line, summary,
                             std::regex(R"(100% tests passed, 0 tests failed out of (\d+))"))) {
            testsRun = std::stol(summary[1].str());
        }
        if (line.find(" -c ") == std::string::npos || line.find("c++ ") == std::string::npos) {
            continue;
        }
        ++compiled;
        // A newer compiler's new warning is reported, never fatal, in a distribution's build;
        // dpkg's own -Werror=format-security stays.
        EXPECT_NE(line.find(" -Wall -Wextra -Wshadow "), std::string::npos) << line;
        EXPECT_EQ((" " + line + " ").find(" -Werror "), std::string::npos) << line;
    }
    EXPECT_GT(compiled, 100);
    // dh_auto_test ran the tests that need no display, no sound server, no outside program.
    EXPECT_GT(testsRun, 200);
}

// Whether an object file says it is built for Intel's control-flow enforcement (IBT and shadow
// stacks): a program gets the mark only when every object linked into it has it.
bool markedForControlFlowEnforcement(const std::string& file) {
    const auto notes = test::runProcess({"readelf", "-n", file});
    return notes.out.find("x86 feature: IBT, SHSTK") != std::string::npos;
}

TEST_F(Package, HardeningCheckPassesButWhereTheCLibrarysStartFilesLackTheMark) {
    // The C library's start files are linked into every program. Where they are not built for
    // control-flow enforcement (Debian 12's are not: _init in crti.o has no endbr64), no
    // program can carry the mark, and marking it anyway would promise what _init breaks.
    const bool startFilesMarked =
        markedForControlFlowEnforcement("/usr/lib/x86_64-linux-gnu/crti.o") &&
        markedForControlFlowEnforcement("/usr/lib/x86_64-linux-gnu/Scrt1.o");
    for (const std::string& name : programs) {
        const std::string file = program(name).string();
        const auto all = test::runProcess({"hardening-check", file}, {}, 300);
        if (startFilesMarked) {
            EXPECT_EQ(all.exitCode, 0) << all.out << all.err;
        } else {
            // Everything else passes, and control-flow integrity is the one failure.
            const auto rest =
                test::runProcess({"hardening-check", "--nocfprotection", file}, {}, 300);
            EXPECT_EQ(rest.exitCode, 0) << rest.out << rest.err;
            EXPECT_NE(all.out.find(" Control flow integrity: no, not found!"), std::string::npos)
                << all.out;
        }
        for (const char* feature : {" Position Independent Executable: yes",
                                    " Stack protected: yes", " Fortify Source functions: yes",
                                    " Read-only relocations: yes", " Immediate binding: yes"}) {
            EXPECT_NE(all.out.find(feature), std::string::npos) << name << ":\n" << all.out;
        }

        // Our own code is built for it all the same (-fcf-protection): branch targets begin
        // with endbr64, ready for the day the start files are. And -fstack-clash-protection
        // probes each page of a large frame as it is taken, which hardening-check only knows
        // in the looping form that frames of many pages get ("unknown" otherwise).
        const auto code = test::runProcess({"objdump", "-d", "--no-show-raw-insn", file}, {}, 300);
        long branchTargets = 0;
        bool pageProbed = false;
        std::istringstream instructions(code.out);
        std::string previous;
        for (std::string line; std::getline(instructions, line); previous = line) {
            branchTargets += line.find("\tendbr64") != std::string::npos;
            pageProbed =
                pageProbed || (previous.find("\tsub    $0x1000,%rsp") != std::string::npos &&
                               line.find("\torq    $0x0,(%rsp)") != std::string::npos);
        }
        EXPECT_GT(branchTargets, 100) << name;
        EXPECT_TRUE(pageProbed) << name << " probes no page of a large stack frame";
        const std::string stackClash = all.out.substr(all.out.find(" Stack clash protection: "));
        EXPECT_TRUE(stackClash.rfind(" Stack clash protection: yes", 0) == 0 ||
                    stackClash.rfind(" Stack clash protection: unknown, no -fstack-clash", 0) == 0)
            << all.out;
    }
}

TEST_F(Package, LintianFindsNothingEvenPedanticButTheExactOverrides) {
    // Errors, warnings, the pedantic, informational and experimental tags too: each one is fixed
    // or overridden with its reason in debian/*lintian-overrides.
    const std::vector<std::string> lintian = {
        "lintian",          "--pedantic",
        "--display-info",   "--display-experimental",
        "--fail-on",        "error,warning,info,pedantic,experimental",
        changes().string(), dsc().string()};
    const auto r = test::runProcess(lintian, {}, 600);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");

    // Every override names one finding as it is, context and all, and each one is used: what
    // lintian overrode is exactly what the files list.
    std::set<std::string> listed;
    for (const char* file :
         {"debian/quorvane.lintian-overrides", "debian/quorvane-data.lintian-overrides",
          "debian/source/lintian-overrides"}) {
        for (const std::string& line : meaningfulLines(sourceDir + "/" + file)) {
            EXPECT_EQ(line.find('*'), std::string::npos) << file << ": " << line;
            EXPECT_NE(line.find(" ["), std::string::npos) << file << " names no place: " << line;
            listed.insert(line);
        }
    }
    std::vector<std::string> shown = lintian;
    shown.insert(shown.begin() + 1, "--show-overrides");
    const auto withOverrides = test::runProcess(shown, {}, 600);
    std::set<std::string> overridden;
    std::istringstream lines(withOverrides.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("O: ", 0) == 0) overridden.insert(line.substr(3));
    }
    EXPECT_EQ(overridden, listed) << withOverrides.out;
}

TEST_F(Package, AutopkgtestPassesEveryTestAsInstalled) {
    // autopkgtest's null runner installs the packages on this machine: what it installed
    // goes again afterwards, what was there before stays.
    const auto installed = [](const char* package) {
        return test::runProcess({"dpkg-query", "-W", "-f", "${Status}", package}).out ==
               "install ok installed";
    };
    const bool before = installed("quorvane") || installed("quorvane-data");
    const test::TempFolder out("autopkgtest");
    const auto r =
        test::runProcess({"autopkgtest", "--no-built-binaries", "-o", out.file("out"),
                          dsc().string(), deb().string(), dataDeb().string(), "--", "null"},
                         {}, 900);
    if (!before) {
        test::runProcess({"dpkg", "--purge", "quorvane", "quorvane-data"}, {}, 300);
    }
    std::ifstream summaryFile(out.file("out") + "/summary");
    std::stringstream summary;
    summary << summaryFile.rdbuf();
    EXPECT_EQ(r.exitCode, 0) << summary.str()
                             << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
    EXPECT_EQ(summary.str(),
              "capture-frames-and-video PASS\n"
              "player-plays-and-ends-on-esc PASS\n"
              "version-and-help     PASS (superficial)\n");
}

// Decoded RGBA pixels of a PNG, empty when it does not load.
std::vector<unsigned char> pixelsOf(const std::string& path) {
    Image image(path.c_str());
    if (image.pixelType != Rgba) return {};
    return image.pixels;
}

TEST_F(Package, UnpackedCaptureDrawsTheBuildTreesFramesFromAnEmptyFolder) {
    const test::TempFolder work("unpacked-capture");
    for (const char* at : {"5", "20", "60", "100", "130"}) {
        const std::string packaged = work.file(std::string("packaged-") + at + ".png");
        const std::string built = work.file(std::string("built-") + at + ".png");
        // From an empty folder: every data file found under usr/share/quorvane beside usr/games.
        const auto r = test::runProcess(
            {program("quorvane-capture").string(), "--at", at, "--size", "320x240", "-o", packaged},
            {}, 300, work.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto b = test::runProcess(
            {test::buildDir() + "/quorvane-capture", "--at", at, "--size", "320x240", "-o", built},
            {}, 300, test::buildDir());
        ASSERT_EQ(b.exitCode, 0) << b.err;
        const std::vector<unsigned char> packagedPixels = pixelsOf(packaged);
        ASSERT_EQ(packagedPixels.size(), 320u * 240u * 4u) << at;
        long lit = 0;
        for (std::size_t i = 0; i < packagedPixels.size(); i += 4) {
            lit += std::max({packagedPixels[i], packagedPixels[i + 1], packagedPixels[i + 2]}) > 40;
        }
        EXPECT_GT(lit, 320 * 160 / 20) << "the frame at " << at << " s is dark";
        EXPECT_TRUE(packagedPixels == pixelsOf(built))
            << "the packages draw another frame at " << at << " s than the build tree";
    }
}
