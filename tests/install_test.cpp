// The installed tree as a packager and a user meet it: `cmake --install` into a scratch DESTDIR,
// the installed programs run from other folders, the desktop entry, metadata and man pages
// checked by the desktop's own validators.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/Image.h"
#include "support/Process.h"
#include "support/Programs.h"
#include "support/TempFolder.h"

using namespace quorvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs `cmake --install` once and shares the resulting tree through static members, since a fresh
// install for each test would be slow. The tests read the tree and do their writing in a working
// folder of their own, so their order does not matter.
class Installed : public ::testing::Test {
  protected:
    // One install for every test here: /usr inside a scratch DESTDIR.
    static void SetUpTestSuite() {
        destdir = new fs::path(test::makeTempFolder("destdir"));
        // CMake puts DESTDIR in front of the prefix, so files land in destdir/usr although the
        // install is configured for /usr. The programs therefore have to find their data relative
        // to themselves.
        const auto r = test::runProcess(
            {QUORVANE_CMAKE_COMMAND, "--install", test::buildDir(), "--prefix", "/usr"},
            {"DESTDIR=" + destdir->string()}, 300);
        installLog = new std::string(r.err + r.out);
        // The result is only recorded here; `SetUp` then stops each test with the install log if
        // it failed.
        installed = r.exitCode == 0;
    }
    static void TearDownTestSuite() {
        // Frees the two objects, not the folder on disk.
        delete destdir;
        delete installLog;
    }
    void SetUp() override { ASSERT_TRUE(installed) << *installLog; }

    static fs::path usr() { return *destdir / "usr"; }
    // An empty working folder for one test.
    fs::path emptyFolder() {
        // Held by the fixture so that the folder lasts for the whole test. A second call in the
        // same test would replace the first folder.
        folder = std::make_unique<test::TempFolder>("work");
        return folder->path();
    }

    static inline fs::path* destdir = nullptr;
    static inline std::string* installLog = nullptr;
    static inline bool installed = false;
    std::unique_ptr<test::TempFolder> folder;
};

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Only non-folders are listed, by path relative to `root`, so an empty folder goes
        // unnoticed. The set makes comparisons independent of the order in which the disk lists
        // entries.
        if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
    }
    return files;
}

}  // namespace

TEST_F(Installed, TreeHoldsTheProgramsDataAndDesktopFiles) {
    // Exact equality: a file missing from the install fails, and so does one that is installed but
    // not listed in `installedFiles`.
    EXPECT_EQ(filesUnder(usr()), test::installedFiles());
    for (const char* program : {"bin/quorvane", "bin/quorvane-capture"}) {
        EXPECT_EQ(access((usr() / program).c_str(), X_OK), 0) << program;
    }
}

TEST_F(Installed, IconsAreSquareRgbaPicturesOnATransparentTile) {
    for (int size : {48, 128, 256}) {
        const std::string s = std::to_string(size);
        const fs::path file = usr() / ("share/icons/hicolor/" + s + "x" + s + "/apps/quorvane.png");
        Image icon(file.c_str());
        ASSERT_EQ(icon.pixelType, Rgba) << file << ": " << icon.error;
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
        // Alpha is the fourth byte of a pixel. At size 48 the centre (24, 24) is pixel 1176, so
        // its alpha is byte 4707.
        auto alpha = [&](int x, int y) { return icon.pixels[(y * size + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0) << size;  // rounded corner
        EXPECT_EQ(alpha(size - 1, size - 1), 0) << size;
        EXPECT_EQ(alpha(size / 2, size / 2), 255) << size;
        // The q's ring is pale: some pixel on the middle row is nearly white.
        int brightest = 0;
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &icon.pixels[(size / 2 * size + x) * 4];
            // The smallest channel is high only if all three are, so a strong colour does not pass
            // for white: (255, 255, 0) counts as 0. The unary plus turns the bytes into ints,
            // which `std::max` needs to match `brightest`.
            brightest = std::max(brightest, std::min({+p[0], +p[1], +p[2]}));
        }
        EXPECT_GT(brightest, 200) << size;
    }
}

TEST_F(Installed, CaptureDrawsALitFrameFromAnEmptyFolder) {
    const fs::path work = emptyFolder();
    // The output name is relative, so it also tests that the program writes to the folder it was
    // started in and not to its data folder.
    const auto r = test::runProcess({(usr() / "bin/quorvane-capture").string(), "--at", "20",
                                     "--size", "160x120", "-o", "x.png"},
                                    {}, 300, work.string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // every data file was found and read
    // The frame lands where the command was given, and nothing else does.
    EXPECT_EQ(filesUnder(work), std::set<std::string>{"x.png"});
    Image frame((work / "x.png").c_str());
    ASSERT_EQ(frame.pixelType, Rgba) << frame.error;
    ASSERT_EQ(frame.width, 160);
    ASSERT_EQ(frame.height, 120);
    // Lit inside the band (rows 20..99), black in the bars.
    long lit = 0, barLight = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const std::uint8_t* p = &frame.pixels[(y * 160 + x) * 4];
            const int level = std::max({+p[0], +p[1], +p[2]});
            // Here pixels are counted, those with a channel above 40; for the bars the levels
            // themselves are summed, so one channel at 1 is enough to fail.
            if (y >= 20 && y < 100) lit += level > 40;
            if (y < 20 || y >= 100) barLight += level;
        }
    }
    // A tenth of the band: of its 160 x 80 = 12800 pixels more than 1280 must be lit.
    EXPECT_GT(lit, 160 * 80 / 10);
    EXPECT_EQ(barLight, 0);
}

TEST_F(Installed, PlayerFindsTheInstalledDataFromAnEmptyFolder) {
    // Without a display the player stops at the dialog; it only gets there with its data.
    const fs::path work = emptyFolder();
    const auto r = test::runProcess({(usr() / "bin/quorvane").string()},
                                    {"DISPLAY=", "WAYLAND_DISPLAY="}, 60, work.string());
    EXPECT_EQ(r.err.find("no data folder"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no display available"), std::string::npos) << r.err;
}

TEST(DataLookup, PlayerWithoutDataNamesWhereItLookedAndEnds) {
    const test::TempFolder folder("nodata");
    const fs::path work = folder.path();
    fs::create_directories(work / "data");  // a data/ of something else: passed over
    // Runs the program from the build folder, not the installed one, so this test needs no install
    // and does not use the fixture.
    const auto r = test::runProcess({test::buildDir() + "/quorvane"}, {}, 60, work.string());
    EXPECT_EQ(r.exitCode, 1);
    const std::string installedRoot =
        (fs::canonical(test::buildDir()) / "../share/quorvane").lexically_normal().string();
    EXPECT_EQ(r.err, "quorvane: no data folder: looked for data/ with the piece's files in " +
                         work.string() + " and " + installedRoot + "\n");
}

TEST_F(Installed, DesktopEntryAndMetadataPassTheirValidators) {
    const auto entry =
        test::runProcess({"desktop-file-validate",
                          (usr() / "share/applications/org.quorvane.quorvane.desktop").string()});
    EXPECT_EQ(entry.exitCode, 0) << entry.out << entry.err;
    // Exit code 0 is not enough: the validator can print hints and still succeed, and those fail
    // the test too.
    EXPECT_EQ(entry.out + entry.err, "");
    // `--no-net` keeps the result independent of a network connection.
    const auto metainfo =
        test::runProcess({"appstreamcli", "validate", "--no-net", "--pedantic",
                          (usr() / "share/metainfo/org.quorvane.quorvane.metainfo.xml").string()});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.out << metainfo.err;
    // The release in the metadata is the project's version.
    std::ostringstream xml;
    xml << std::ifstream(usr() / "share/metainfo/org.quorvane.quorvane.metainfo.xml").rdbuf();
    // The closing quote is part of the search, so a version 1.2 would not be satisfied by an entry
    // for 1.20. The match may be any release in the file, not necessarily the first.
    EXPECT_NE(xml.str().find("<release version=\"" QUORVANE_PROJECT_VERSION "\""),
              std::string::npos);
}

TEST_F(Installed, ManPagesRenderWithoutWarnings) {
    struct Page {
        const char* file;
        std::vector<const char*> mentions;
    };
    const std::vector<Page> pages{
        {"share/man/man6/quorvane.6", {"NAME", "quorvane - a self-running", "--version", "EXIT"}},
        {"share/man/man6/quorvane-capture.6", {"NAME", "--at T -o FILE.png", "--bench", "EXIT"}},
    };
    for (const Page& page : pages) {
        const auto r =
            test::runProcess({"man", "--warnings", "-l", "-P", "cat", (usr() / page.file).string()},
                             {"MANWIDTH=100", "LC_ALL=C"}, 60);
        EXPECT_EQ(r.exitCode, 0) << page.file << r.err;
        EXPECT_EQ(r.err, "") << page.file;
        // Plain text: no overstrike sequences left in what we search.
        std::string text;
        for (std::size_t i = 0; i < r.out.size(); ++i) {
            // Bold arrives as a letter, a backspace and the letter again. The first two are
            // dropped and the last is kept: "N\bN" becomes "N", and an underlined "_\bN" does too.
            if (i + 1 < r.out.size() && r.out[i + 1] == '\b') {
                ++i;
                continue;
            }
            text += r.out[i];
        }
        for (const char* m : page.mentions) {
            EXPECT_NE(text.find(m), std::string::npos) << page.file << " lacks " << m << "\n"
                                                       << text;
        }
        EXPECT_NE(text.find("quorvane " QUORVANE_PROJECT_VERSION), std::string::npos) << text;
    }
}

TEST_F(Installed, EveryProgramAnswersVersionWithTheProjectVersion) {
    // Build-folder and installed copies are both asked, so the two installed names occur under two
    // paths; failures therefore print the path.
    std::vector<test::Program> programs = test::builtPrograms();
    programs.push_back({"quorvane", (usr() / "bin/quorvane").string()});
    programs.push_back({"quorvane-capture", (usr() / "bin/quorvane-capture").string()});
    for (const auto& [name, path] : programs) {
        // The empty DISPLAY shows that the version is answered without opening a window.
        const auto r = test::runProcess({path, "--version"}, {"DISPLAY="});
        EXPECT_EQ(r.exitCode, 0) << path;
        EXPECT_EQ(r.out, name + " " QUORVANE_PROJECT_VERSION "\n") << path;
        EXPECT_EQ(r.err, "") << path;
    }
}

TEST_F(Installed, DesktopEntryStartsThePlayer) {
    test::XSession x(1024, 768);
    ASSERT_TRUE(x.ok());
    const fs::path work = emptyFolder();
    // The installed bin folder goes first, so a bare command name resolves to the installed player
    // before any other copy on the PATH.
    const std::string path = (usr() / "bin").string() + ":" + std::getenv("PATH");
    const auto launch = test::runProcess(
        {"gio", "launch", (usr() / "share/applications/org.quorvane.quorvane.desktop").string()},
        {x.displayEnv(), "PATH=" + path, "SDL_AUDIODRIVER=dummy"}, 60, work.string());
    ASSERT_EQ(launch.exitCode, 0) << launch.err;
    // The settings dialog (351 x 94 inside a one-pixel border) of the player the entry started.
    std::string dialog;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    // `gio launch` does not wait for the window, so the dialog is polled for, every 200 ms for up
    // to two minutes.
    while (dialog.empty() && std::chrono::steady_clock::now() < deadline) {
        const auto found = x.xdotool({"search", "--onlyvisible", "--name", "^q u o r v a n e$"});
        std::istringstream ids(found.out);
        for (std::string id; ids >> id;) {
            const auto g = x.xdotool({"getwindowgeometry", "--shell", id});
            // The name alone could match another window of the player, so the size decides: 351 +
            // 2 by 94 + 2, the border included.
            if (g.out.find("WIDTH=353\nHEIGHT=96") != std::string::npos) dialog = id;
        }
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_FALSE(dialog.empty()) << "the desktop entry did not start the player";
    // The player is the installed one, started in the folder the launcher was in.
    const auto pid = x.xdotool({"getwindowpid", dialog});
    const int player = std::atoi(pid.out.c_str());
    // `atoi` gives 0 for text that is not a number, which would otherwise lead to the path
    // /proc/0.
    ASSERT_GT(player, 0) << pid.err;
    std::error_code ec;
    // The kernel's link names the file really being run. With `ec` passed, a process that has gone
    // gives an empty path instead of an exception.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(player) + "/exe", ec),
              usr() / "bin/quorvane");
    // The key goes to whichever window has the focus, so the dialog must be active first; `--sync`
    // waits for that.
    x.xdotool({"windowactivate", "--sync", dialog});
    x.xdotool({"key", "Escape"});
    const auto gone = std::chrono::steady_clock::now() + 60s;
    // Gone, or a zombie waiting for its parent: either way it has no program any more.
    const fs::path exe = "/proc/" + std::to_string(player) + "/exe";
    while (!fs::read_symlink(exe, ec).empty() && std::chrono::steady_clock::now() < gone) {
        std::this_thread::sleep_for(100ms);
    }
    // Read once more because the loop also ends at its deadline, with the player still running.
    EXPECT_TRUE(fs::read_symlink(exe, ec).empty()) << "the player did not end on Esc";
}
