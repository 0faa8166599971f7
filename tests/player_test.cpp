// The player as a user meets it: its command line, and the program started under Xvfb with a
// window manager, driven with xdotool through its settings dialog and its keys. Pictures are
// read back from the X server.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quorvane/Version.h"
#include "support/OggFixture.h"
#include "support/PlayerWindow.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace quorvane;
using namespace quorvane::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The dialog: 351 x 94 pixels inside a one-pixel border.
std::optional<WindowInfo> waitForDialog(const test::XSession& x) {
    return waitForWindow(x, 353, 96);
}

// Clicks the middle of a control given in dialog units.
void clickControl(const test::XSession& x, const WindowInfo& dialog, int left, int top, int width,
                  int height) {
    const int px = static_cast<int>(1 + (left + width / 2.0) * 1.5);
    const int py = static_cast<int>(1 + (top + height / 2.0) * 1.625);
    x.xdotool({"mousemove", "--window", dialog.id, std::to_string(px), std::to_string(py)});
    x.xdotool({"click", "1"});
}

// A rectangle of a screenshot (RGB, `stride` pixels a row).
struct Region {
    int x, y, width, height;
};

// The brightest channel value in the region, and the share of pixels above `lit`.
struct Light {
    int brightest = 0;
    double litShare = 0.0;
};

Light lightIn(const std::string& rgb, int stride, const Region& r, int lit = 40) {
    Light l;
    long count = 0, litCount = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) +
                            (static_cast<std::size_t>(y) * stride + x) * 3;
            const int v = std::max({p[0], p[1], p[2]});
            l.brightest = std::max(l.brightest, v);
            litCount += v > lit;
            ++count;
        }
    }
    l.litShare = count ? static_cast<double>(litCount) / count : 0.0;
    return l;
}

// The picture of a window whose band is `band` (client coordinates): lit inside, black in the
// bars. Saves the screenshot when QUORVANE_SCREENSHOTS names a folder.
void expectBandAndBars(const test::XSession& x, const WindowInfo& w, const Region& band,
                       const std::string& name) {
    if (const char* folder = std::getenv("QUORVANE_SCREENSHOTS")) {
        x.screenshotPng(w.x, w.y, w.width, w.height, std::string(folder) + "/" + name + ".png");
    }
    const std::string rgb = x.screenshot(w.x, w.y, w.width, w.height);
    ASSERT_FALSE(rgb.empty());
    const Light inside = lightIn(rgb, w.width, band);
    EXPECT_GT(inside.litShare, 0.2) << name;
    // Wide lines and points may reach a pixel past the band's edge, as they always have.
    constexpr int edge = 2;
    std::vector<Region> bars;
    if (band.y > 0) {
        bars.push_back({0, 0, w.width, band.y - edge});
        const int below = band.y + band.height + edge;
        bars.push_back({0, below, w.width, w.height - below});
    }
    if (band.x > 0) {
        bars.push_back({0, 0, band.x - edge, w.height});
        const int right = band.x + band.width + edge;
        bars.push_back({right, 0, w.width - right, w.height});
    }
    ASSERT_FALSE(bars.empty());
    for (const Region& bar : bars) {
        EXPECT_LE(lightIn(rgb, w.width, bar).brightest, 8)
            << name << ": bar at " << bar.x << "," << bar.y << " " << bar.width << "x"
            << bar.height;
    }
}

// A working folder with data/: the generated data where it exists; the music is the generated
// one, else a short tune of our own, or none at all.
std::string makeFolder(const test::TempFolder& scratch, bool withMusic) {
    const fs::path folder = scratch.path();
    const fs::path generated = fs::path(test::buildDir()) / "data";
    test::linkBuildData(folder.string(), false);
    if (withMusic) {
        if (fs::exists(generated / "quorvane.ogg")) {
            fs::create_symlink(generated / "quorvane.ogg", folder / "data" / "quorvane.ogg");
        } else {
            test::writeFile((folder / "data" / "quorvane.ogg").string(), test::makeOgg(4.0));
        }
    }
    return folder.string();
}

std::unique_ptr<test::BackgroundProcess> startPlayer(const test::XSession& x,
                                                     const std::string& folder,
                                                     std::vector<std::string> args = {},
                                                     const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), test::buildDir() + "/quorvane");
    // No accessibility bus here: keeps GTK from warning about it on stderr.
    std::vector<std::string> all{x.displayEnv(), "NO_AT_BRIDGE=1"};
    all.insert(all.end(), env.begin(), env.end());
    return std::make_unique<test::BackgroundProcess>(args, all, folder);
}

// ---------------------------------------------------------------------------------------------
// The command line, with no display or no data.

struct CommandCase {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // the start of stdout
    std::string err;  // the whole of stderr
    bool withData = true;
};

TEST(PlayerCommandLine, ExitCodesAndMessages) {
    test::TempFolder empty("player-nodata");
    test::TempFolder withData("player-data");
    ASSERT_TRUE(empty.ok() && withData.ok());
    makeFolder(withData, true);
    const std::string noDisplay = "quorvane: no display available\n";
    const std::vector<CommandCase> cases{
        {{"--help"}, 0, "usage: quorvane [--windowed | --fullscreen] [--size WxH] [--start T]", ""},
        {{"--version"}, 0, std::string("quorvane ") + version + "\n", ""},
        {{"--bogus"}, 2, "", "quorvane: unknown option --bogus (see --help)\n"},
        {{"--size"}, 2, "", "quorvane: --size needs a value\n"},
        {{"--size", "640"},
         2,
         "",
         "quorvane: --size takes WxH from 1x1 to 16384x16384 or \"desktop\", not \"640\"\n"},
        {{"--size", "0x480"},
         2,
         "",
         "quorvane: --size takes WxH from 1x1 to 16384x16384 or \"desktop\", not \"0x480\"\n"},
        {{"--start", "abc"},
         2,
         "",
         "quorvane: --start takes seconds from 0 to 141.7, not \"abc\"\n"},
        {{"--start", "-1"}, 2, "", "quorvane: --start takes seconds from 0 to 141.7, not \"-1\"\n"},
        {{"--start", "150"},
         2,
         "",
         "quorvane: --start takes seconds from 0 to 141.7, not \"150\"\n"},
        {{"--windowed", "--fullscreen"},
         2,
         "",
         "quorvane: --windowed and --fullscreen exclude each other\n"},
        {{"--audio-delay", "501"},
         2,
         "",
         "quorvane: --audio-delay takes milliseconds from -500 to 500, not \"501\"\n"},
        {{"--audio-delay", "-500.5"},
         2,
         "",
         "quorvane: --audio-delay takes milliseconds from -500 to 500, not \"-500.5\"\n"},
        {{"--audio-delay", "40ms"},
         2,
         "",
         "quorvane: --audio-delay takes milliseconds from -500 to 500, not \"40ms\"\n"},
        {{"--audio-delay", ""},
         2,
         "",
         "quorvane: --audio-delay takes milliseconds from -500 to 500, not \"\"\n"},
        {{"--audio-delay", " 40"},
         2,
         "",
         "quorvane: --audio-delay takes milliseconds from -500 to 500, not \" 40\"\n"},
        {{"--audio-delay", "nan"},
         2,
         "",
         "quorvane: --audio-delay takes milliseconds from -500 to 500, not \"nan\"\n"},
        {{"--volume", "101"},
         2,
         "",
         "quorvane: --volume takes a level from 0 to 100, not \"101\"\n"},
        {{"--volume", "-1"}, 2, "", "quorvane: --volume takes a level from 0 to 100, not \"-1\"\n"},
        {{"--volume", "0.5"},
         2,
         "",
         "quorvane: --volume takes a level from 0 to 100, not \"0.5\"\n"},
        {{"--volume", "50%"},
         2,
         "",
         "quorvane: --volume takes a level from 0 to 100, not \"50%\"\n"},
        {{"--volume="}, 2, "", "quorvane: --volume takes a level from 0 to 100, not \"\"\n"},
        {{"--loop=yes"}, 2, "", "quorvane: unknown option --loop=yes (see --help)\n"},
        // Accepted levels and the loop get as far as the display.
        {{"--volume", "0", "--loop", "--windowed"}, 1, "", noDisplay},
        {{"--volume=100", "--windowed"}, 1, "", noDisplay},
        // Numbers are decimal only, and an option comes once.
        {{"--start", "0x10"},
         2,
         "",
         "quorvane: --start takes seconds from 0 to 141.7, not \"0x10\"\n"},
        {{"--start", "1e1"},
         2,
         "",
         "quorvane: --start takes seconds from 0 to 141.7, not \"1e1\"\n"},
        {{"--start", "inf"},
         2,
         "",
         "quorvane: --start takes seconds from 0 to 141.7, not \"inf\"\n"},
        {{"--audio-delay", "0x1f"},
         2,
         "",
         "quorvane: --audio-delay takes milliseconds from -500 to 500, not \"0x1f\"\n"},
        {{"--start", "1", "--start", "2"},
         2,
         "",
         "quorvane: --start is given twice; give it once\n"},
        {{"--windowed", "--windowed"},
         2,
         "",
         "quorvane: --windowed is given twice; give it once\n"},
        {{"--start", "010", "--windowed"}, 1, "", noDisplay},
        // Accepted delays get as far as the display.
        {{"--audio-delay", "-500", "--windowed"}, 1, "", noDisplay},
        {{"--audio-delay=+37.5", "--windowed"}, 1, "", noDisplay},
        {{"--verbose", "--audio-delay", "500", "--windowed"}, 1, "", noDisplay},
        {{"play"}, 2, "", "quorvane: unexpected argument \"play\" (see --help)\n"},
        // Bad options are refused before anything else is looked at.
        {{"-C", "/nonexistent", "--bogus"},
         2,
         "",
         "quorvane: unknown option --bogus (see --help)\n"},
        {{"-C", "/nonexistent"}, 1, "", "quorvane: -C /nonexistent: No such file or directory\n"},
        // No display: the dialog cannot open, nor can the window.
        {{}, 1, "", noDisplay},
        {{"--windowed"}, 1, "", noDisplay},
        {{"--fullscreen", "--size", "desktop", "--start", "61"}, 1, "", noDisplay},
        {{"-C", withData.path(), "--no-dialog"}, 1, "", noDisplay, false},
    };
    for (const CommandCase& c : cases) {
        std::vector<std::string> argv{test::buildDir() + "/quorvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = test::runProcess(argv, {"DISPLAY=", "WAYLAND_DISPLAY="}, 60,
                                        c.withData ? withData.path() : empty.path());
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << line << r.err;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << line;
        EXPECT_EQ(r.err, c.err) << line;
    }
}

TEST(PlayerCommandLine, HelpListsEveryOptionAndKey) {
    const auto r = test::runProcess({test::buildDir() + "/quorvane", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* item : {"--windowed",  "--fullscreen", "--size WxH",   "--start T",
                             "--no-dialog", "-C DIR",       "--help",       "--version",
                             "Esc",         "Space",        "Left / Right", "Page Up / Page Down",
                             "Home",        "F11",          "Alt+Enter",    "--audio-delay MS",
                             "--verbose",   "--volume N",   "--loop",       "Up / Down",
                             "\n  M ",      "\n  L ",       "F1, ?",        "MPRIS"}) {
        EXPECT_NE(r.out.find(item), std::string::npos) << item;
    }
}

TEST(PlayerCommandLine, WithoutDataItSaysWhereItLookedBeforeAnyWindow) {
    test::TempFolder empty("player-nodata");
    ASSERT_TRUE(empty.ok());
    // Even with a display option and no display: the data is looked for first.
    const auto r = test::runProcess({test::buildDir() + "/quorvane", "--windowed"},
                                    {"DISPLAY=", "WAYLAND_DISPLAY="}, 60, empty.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("quorvane: no data folder: looked for data/", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(empty.path()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("share/quorvane"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// ---------------------------------------------------------------------------------------------
// Through the settings dialog.

// What the person does on the dialog, and how the run then ends.
enum class Ending {
    AtOnce,          // no window, no sound, no message
    EscOnTheWindow,  // the piece's window opens; Esc on it ends the run
    MessageBox,      // an error box with `message` in front of the piece's window
    ByItself,        // the piece plays to its end
    // Another X client destroys the piece's window outright, or kills the player's
    // connection (xdotool windowkill): exit code 1 and `message` as the one line on stderr.
    WindowDestroyed,
    ClientKilled,
};

struct DialogCase {
    const char* name;
    int screenWidth, screenHeight;
    bool withMusic;
    std::vector<const char*> keys;  // pressed on the dialog; "click-mode" clicks the mode button
    Ending ending;
    int exitCode = 0;
    // The window that opens: client size, and whether it fills the screen (else it is centred
    // in the work area).
    int width = 640, height = 480;
    bool fullscreen = true;
    const char* message = nullptr;
};

// The work area leaves a 40 pixel panel at the top and 100 at the left.
constexpr int panelTop = 40, panelLeft = 100;

const DialogCase dialogCases[] = {
    {"EscOnTheDialogEndsWithoutWindowOrSound", 640, 480, false, {"Escape"}, Ending::AtOnce},
    {"CloseButtonEndsLikeEsc", 640, 480, false, {"click-close"}, Ending::AtOnce},
    {"EnterRunsFullscreenAndEscEnds", 640, 480, true, {"Return"}, Ending::EscOnTheWindow},
    {"WindowedModeOpensAWindowCentredInTheWorkArea",
     1024,
     768,
     true,
     {"click-mode", "Return"},
     Ending::EscOnTheWindow,
     0,
     640,
     480,
     false},
    // No 640 x 480 mode on this screen: the piece is drawn at 640 x 480 and scaled.
    {"Fullscreen640x480OnA1024x768ScreenPlaysScaled",
     1024,
     768,
     true,
     {"Return"},
     Ending::EscOnTheWindow,
     0,
     1024,
     768,
     true},
    // Tab goes Run, Close, resolution, colour depth, mode.
    {"TabFromRunReachesClose", 640, 480, false, {"Tab", "Return"}, Ending::AtOnce},
    {"TabOrderIsResolutionThenDepthThenMode",
     1024,
     768,
     true,
     {"Tab", "Tab", "Down", "Tab", "Down", "Tab", "space", "Return"},
     Ending::EscOnTheWindow,
     0,
     800,
     600,
     false},
    {"MissingMusicShowsTheMessageInFrontOfTheWindow",
     640,
     480,
     false,
     {"Return"},
     Ending::MessageBox,
     1,
     640,
     480,
     true,
     "Could not create the music stream!"},
    {"FullRunEndsByItselfAfterTheLastSecond", 640, 480, true, {"Return"}, Ending::ByItself},
    {"WindowDestroyedFromOutsideEndsWithOneLine",
     640,
     480,
     true,
     {"Return"},
     Ending::WindowDestroyed,
     1,
     640,
     480,
     true,
     "quorvane: the window was destroyed by another program"},
    {"ConnectionKilledFromOutsideEndsWithOneLine",
     640,
     480,
     true,
     {"Return"},
     Ending::ClientKilled,
     1,
     640,
     480,
     true,
     "quorvane: lost the connection to the display"},
};

class PlayerDialogTest : public ::testing::TestWithParam<DialogCase> {
  protected:
    test::TempFolder scratch{"player"};
};

TEST_P(PlayerDialogTest, Runs) {
    const DialogCase& c = GetParam();
    test::XSession x(c.screenWidth, c.screenHeight, panelTop, panelLeft);
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(scratch.ok());
    const bool fromOutside =
        c.ending == Ending::WindowDestroyed || c.ending == Ending::ClientKilled;
    // A sound driver that says nothing on stderr, so an ending's one line stands alone.
    auto player = startPlayer(x, makeFolder(scratch, c.withMusic), {},
                              fromOutside ? std::vector<std::string>{"SDL_AUDIODRIVER=dummy"}
                                          : std::vector<std::string>{});
    const auto dialog = waitForDialog(x);
    ASSERT_TRUE(dialog) << player->readStderr();
    // Centred in the work area.
    const int workWidth = c.screenWidth - panelLeft, workHeight = c.screenHeight - panelTop;
    EXPECT_EQ(dialog->x, panelLeft + (workWidth - 353) / 2);
    EXPECT_EQ(dialog->y, panelTop + (workHeight - 96) / 2);
    x.xdotool({"windowactivate", "--sync", dialog->id});
    for (const char* key : c.keys) {
        if (std::string(key) == "click-mode") {
            clickControl(x, *dialog, 7, 20, 43, 12);
        } else if (std::string(key) == "click-close") {
            clickControl(x, *dialog, 177, 38, 50, 14);
        } else {
            x.xdotool({"key", key});
        }
        std::this_thread::sleep_for(100ms);
    }
    const auto started = std::chrono::steady_clock::now();

    switch (c.ending) {
        case Ending::AtOnce:
            EXPECT_EQ(player->wait(60), c.exitCode);
            // Nothing was opened or touched: no demo window, no sound system, no message.
            EXPECT_FALSE(waitForWindow(x, 640, 480, 0s));
            EXPECT_EQ(player->readStderr(), "");
            return;
        case Ending::MessageBox: {
            ASSERT_TRUE(waitForText(*player, std::string(c.message) + "\n", 120s));
            bool windowBehind = false;
            EXPECT_TRUE(dismissMessageBox(x, c.screenWidth, c.screenHeight, windowBehind));
            EXPECT_TRUE(windowBehind);
            EXPECT_EQ(player->wait(60), c.exitCode);
            return;
        }
        case Ending::EscOnTheWindow: {
            const auto demo = waitForWindow(x, c.width, c.height, 120s);
            ASSERT_TRUE(demo) << player->readStderr();
            if (c.fullscreen) {
                EXPECT_EQ(demo->x, 0);
                EXPECT_EQ(demo->y, 0);
            } else {
                // The client area, not the frame, is centred in the work area.
                EXPECT_EQ(demo->x, panelLeft + (workWidth - c.width) / 2);
                EXPECT_EQ(demo->y, panelTop + (workHeight - c.height) / 2);
            }
            EXPECT_TRUE(player->running());
            pressOn(x, *demo, "Escape");
            EXPECT_EQ(player->wait(60), c.exitCode);
            break;
        }
        case Ending::WindowDestroyed:
        case Ending::ClientKilled: {
            const auto demo = waitForWindow(x, c.width, c.height, 120s);
            ASSERT_TRUE(demo) << player->readStderr();
            if (c.ending == Ending::ClientKilled) {
                x.xdotool({"windowkill", demo->id});
            } else {
                ASSERT_TRUE(x.destroyWindow(demo->id));
            }
            EXPECT_EQ(player->wait(60), c.exitCode);
            EXPECT_EQ(player->readStderr(), std::string(c.message) + "\n");
            return;
        }
        case Ending::ByItself: {
            EXPECT_EQ(player->wait(400), c.exitCode);
            const double ran =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // The demo clock starts at the music's start, after Enter: the run cannot end
            // earlier.
            EXPECT_GE(ran, 141.7);
            break;
        }
    }
    EXPECT_EQ(player->readStderr().find("Could not"), std::string::npos) << player->readStderr();
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerDialogTest, ::testing::ValuesIn(dialogCases),
                         [](const ::testing::TestParamInfo<DialogCase>& test) {
                             return std::string(test.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Without the dialog: the picture, the window and the keys.

class PlayerWindowTest : public ::testing::Test {
  protected:
    test::TempFolder scratch{"player-window"};
};

TEST_F(PlayerWindowTest, WindowedAtAStartTimeShowsTheHallInACentredBand) {
    test::XSession x(1024, 768, panelTop, panelLeft);
    ASSERT_TRUE(x.ok() && scratch.ok());
    auto player = startPlayer(x, makeFolder(scratch, true),
                              {"--windowed", "--size", "800x600", "--start", "61"});
    const auto w = waitForWindow(x, 800, 600, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    EXPECT_EQ(w->x, panelLeft + (1024 - panelLeft - 800) / 2);
    EXPECT_EQ(w->y, panelTop + (768 - panelTop - 600) / 2);
    // Started at 61 s (the title says so), the picture is the hall in its 800 x 400 band.
    const auto t = waitForTitleTime(x, *w);
    ASSERT_TRUE(t);
    EXPECT_GE(*t, 61.0);
    std::this_thread::sleep_for(1s);
    expectBandAndBars(x, *w, {0, 100, 800, 400}, "windowed-800x600-at-61s");
    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
}

TEST_F(PlayerWindowTest, FullscreenOnA16by9ScreenScalesTheBandWithItsShape) {
    test::XSession x(1280, 720);
    ASSERT_TRUE(x.ok() && scratch.ok());
    // Drawn at 640 x 480, shown on 1280 x 720: the 640 x 320 band becomes 1280 x 640.
    auto player = startPlayer(x, makeFolder(scratch, true), {"--fullscreen", "--start", "61"});
    const auto w = waitForWindow(x, 1280, 720, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    EXPECT_EQ(w->x, 0);
    EXPECT_EQ(w->y, 0);
    ASSERT_TRUE(waitForTitleTime(x, *w));
    std::this_thread::sleep_for(1s);
    expectBandAndBars(x, *w, {0, 40, 1280, 640}, "fullscreen-640x480-on-1280x720");
    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
}

TEST_F(PlayerWindowTest, AResizedWindowKeepsA2by1Band) {
    test::XSession x(1024, 768);
    ASSERT_TRUE(x.ok() && scratch.ok());
    auto player = startPlayer(x, makeFolder(scratch, true), {"--windowed", "--start", "61"});
    const auto w = waitForWindow(x, 640, 480, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    ASSERT_TRUE(waitForTitleTime(x, *w));
    // Wider than 2:1: bars at the sides. Taller than 2:1: bars above and below.
    const struct {
        int width, height;
        Region band;
    } shapes[] = {{900, 300, {150, 0, 600, 300}}, {500, 600, {0, 175, 500, 250}}};
    for (const auto& s : shapes) {
        x.xdotool(
            {"windowsize", "--sync", w->id, std::to_string(s.width), std::to_string(s.height)});
        const auto resized = waitForWindow(x, s.width, s.height, 20s);
        ASSERT_TRUE(resized);
        std::this_thread::sleep_for(1s);
        expectBandAndBars(x, *resized, s.band,
                          "resized-" + std::to_string(s.width) + "x" + std::to_string(s.height));
    }
    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
}

TEST_F(PlayerWindowTest, F11AndAltEnterSwitchFullscreenAndBack) {
    test::XSession x(1024, 768);
    ASSERT_TRUE(x.ok() && scratch.ok());
    auto player = startPlayer(x, makeFolder(scratch, true),
                              {"--windowed", "--size", "800x600", "--start", "1"});
    const auto w = waitForWindow(x, 800, 600, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    ASSERT_TRUE(waitForTitleTime(x, *w));  // playing: the keys are read now
    pressOn(x, *w, "F11");
    const auto full = waitForWindow(x, 1024, 768, 20s);
    const auto now = geometry(x, w->id);
    ASSERT_TRUE(full) << titleOf(x, *w) << " " << (now ? now->width : -1) << "x"
                      << (now ? now->height : -1) << " "
                      << x.run({"xprop", "-id", w->id, "_NET_WM_STATE"}).out;
    EXPECT_EQ(full->x, 0);
    EXPECT_EQ(full->y, 0);
    pressOn(x, *full, "alt+Return");
    const auto back = waitForWindow(x, 800, 600, 20s);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, w->x);
    EXPECT_EQ(back->y, w->y);
    pressOn(x, *back, "Escape");
    EXPECT_EQ(player->wait(60), 0);
}

// The window manager's frame around a window: left, right, top, bottom.
std::optional<std::array<int, 4>> frameExtents(const test::XSession& x, const std::string& id) {
    const std::string line = x.run({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}).out;
    std::array<int, 4> e{};
    if (std::sscanf(line.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &e[0], &e[1],
                    &e[2], &e[3]) != 4) {
        return std::nullopt;
    }
    return e;
}

// Fullscreen at the display's own size, F11 gives a window, not a look-alike of fullscreen
// with its title bar above the screen: it fills the work area, frame and all, as a window
// started at "desktop" does.
TEST_F(PlayerWindowTest, LeavingDesktopFullscreenGivesAWindowInsideTheWorkArea) {
    test::XSession x(1024, 768, panelTop, panelLeft);
    ASSERT_TRUE(x.ok() && scratch.ok());
    auto player = startPlayer(x, makeFolder(scratch, true),
                              {"--fullscreen", "--size", "desktop", "--start", "30"});
    const auto full = waitForWindow(x, 1024, 768, 120s);
    ASSERT_TRUE(full) << player->readStderr();
    ASSERT_TRUE(waitForTitleTime(x, *full));
    pressOn(x, *full, "F11");
    const int workX = panelLeft, workY = panelTop, workW = 1024 - panelLeft, workH = 768 - panelTop;
    std::optional<WindowInfo> w;
    std::optional<std::array<int, 4>> frame;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto inside = [&] {
        w = geometry(x, full->id);
        frame = frameExtents(x, full->id);
        if (!w || !frame || w->width == 1024) return false;
        const auto [left, right, top, bottom] = *frame;
        return w->x - left >= workX && w->y - top >= workY &&
               w->x + w->width + right <= workX + workW &&
               w->y + w->height + bottom <= workY + workH;
    };
    while (!inside() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(inside()) << (w ? std::to_string(w->x) + "," + std::to_string(w->y) + " " +
                                      std::to_string(w->width) + "x" + std::to_string(w->height)
                                : "no window")
                          << " " << x.run({"xprop", "-id", full->id, "_NET_FRAME_EXTENTS"}).out;
    // And it fills the work area, as the window manager's maximise does.
    const auto [left, right, top, bottom] = *frame;
    EXPECT_EQ(w->width + left + right, workW);
    EXPECT_EQ(w->height + top + bottom, workH);
    // F11 again: fullscreen once more, over the whole screen.
    pressOn(x, *w, "F11");
    EXPECT_TRUE(waitForWindow(x, 1024, 768, 20s));
    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
}

TEST_F(PlayerWindowTest, SpaceRightAndHomeMoveTheTimeInTheTitle) {
    test::XSession x(1024, 768);
    ASSERT_TRUE(x.ok() && scratch.ok());
    auto player = startPlayer(x, makeFolder(scratch, true), {"--windowed"});
    const auto w = waitForWindow(x, 640, 480, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    // Plain title while the piece simply plays.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(titleOf(x, *w), "q u o r v a n e");

    pressOn(x, *w, "space");  // pause
    const auto paused = waitForTitleTime(x, *w);
    ASSERT_TRUE(paused);
    EXPECT_GT(*paused, 1.0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(titleTime(titleOf(x, *w)), paused);  // time stands still

    // A seek replays the simulations up to the new time first: give it a moment.
    pressOn(x, *w, "Right");
    const auto forward = waitForTitleTime(x, *w, [&](double t) { return t != *paused; });
    ASSERT_TRUE(forward);
    EXPECT_NEAR(*forward, *paused + 5.0, 0.11);

    pressOn(x, *w, "Home");
    EXPECT_TRUE(waitForTitleTime(x, *w, [](double t) { return t == 0.0; }));
    EXPECT_EQ(titleOf(x, *w), "q u o r v a n e  0.0 s  rows 1 0");

    pressOn(x, *w, "space");  // plays on from 0
    const auto playing = waitForTitleTime(x, *w, [](double t) { return t > 0.5; });
    ASSERT_TRUE(playing);
    EXPECT_LT(*playing, 30.0);

    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
    EXPECT_EQ(player->readStderr().find("Could not"), std::string::npos) << player->readStderr();
}

}  // namespace
