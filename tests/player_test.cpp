// The player as a user meets it: started under Xvfb with a window manager, driven with
// xdotool through its settings dialog.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/OggFixture.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace quorvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* title = "^q u o r v a n e$";

struct WindowInfo {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<WindowInfo> geometry(const test::XSession& x, const std::string& id) {
    const auto r = x.xdotool({"getwindowgeometry", "--shell", id});
    if (r.exitCode != 0) return std::nullopt;
    WindowInfo w{id};
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") w.x = value;
        if (key == "Y") w.y = value;
        if (key == "WIDTH") w.width = value;
        if (key == "HEIGHT") w.height = value;
    }
    return w;
}

// A visible window with the piece's title and the given size, waited for up to `timeout`.
std::optional<WindowInfo> waitForWindow(const test::XSession& x, int width, int height,
                                        std::chrono::seconds timeout = 90s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto r = x.xdotool({"search", "--onlyvisible", "--name", title});
        std::istringstream ids(r.out);
        for (std::string id; ids >> id;) {
            const auto w = geometry(x, id);
            if (w && w->width == width && w->height == height) return w;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// The dialog: 351 x 94 pixels inside a one-pixel border.
std::optional<WindowInfo> waitForDialog(const test::XSession& x) {
    return waitForWindow(x, 353, 96);
}

void pressOn(const test::XSession& x, const WindowInfo& w, const char* key) {
    x.xdotool({"windowactivate", "--sync", w.id});
    x.xdotool({"key", key});
}

// Clicks the middle of a control given in dialog units.
void clickControl(const test::XSession& x, const WindowInfo& dialog, int left, int top, int width,
                  int height) {
    const int px = static_cast<int>(1 + (left + width / 2.0) * 1.5);
    const int py = static_cast<int>(1 + (top + height / 2.0) * 1.625);
    x.xdotool({"mousemove", "--window", dialog.id, std::to_string(px), std::to_string(py)});
    x.xdotool({"click", "1"});
}

bool waitForText(test::BackgroundProcess& p, const std::string& text,
                 std::chrono::seconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (p.readStderr().find(text) != std::string::npos) return true;
        if (!p.running()) return p.readStderr().find(text) != std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The error box: it takes the focus and has no title of its own. True when it was seen and
// dismissed with Enter.
bool dismissMessageBox(const test::XSession& x, std::chrono::seconds timeout = 90s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto active = x.xdotool({"getactivewindow", "getwindowname"});
        if (active.exitCode == 0 && active.out == "\n") {
            x.xdotool({"key", "Return"});
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// What the person does on the dialog, and how the run then ends.
enum class OnDialog { Esc, CloseButton, Run, RunWindowed };
enum class Ending {
    AtOnce,          // no window, no sound, no message
    EscOnTheWindow,  // the piece's window opens; Esc on it ends the run
    MessageBox,      // an error box with `message`, dismissed with Enter
    ByItself,        // the piece plays to its end
    // Another X client destroys the piece's window outright, or kills the player's
    // connection (xdotool windowkill): exit code 1 and `message` as the one line on stderr.
    WindowDestroyed,
    ClientKilled,
};

struct PlayerCase {
    const char* name;
    int screenWidth, screenHeight;
    bool withMusic;
    OnDialog onDialog;
    Ending ending;
    const char* message = nullptr;
};

const PlayerCase playerCases[] = {
    {"EscOnTheDialogEndsWithoutWindowOrSound", 640, 480, false, OnDialog::Esc, Ending::AtOnce},
    {"CloseButtonEndsLikeEsc", 640, 480, false, OnDialog::CloseButton, Ending::AtOnce},
    {"EnterRunsFullscreenAndEscEnds", 640, 480, true, OnDialog::Run, Ending::EscOnTheWindow},
    {"WindowedModeFromTheDialogOpensACentredWindow", 1024, 768, true, OnDialog::RunWindowed,
     Ending::EscOnTheWindow},
    // The screen offers no 640 x 480 mode.
    {"FullscreenWithoutThatModeShowsTheMessageAndEnds", 1024, 768, true, OnDialog::Run,
     Ending::MessageBox, "Graphics mode not supported!"},
    {"MissingMusicShowsTheMessageAndEnds", 640, 480, false, OnDialog::Run, Ending::MessageBox,
     "Could not create the music stream!"},
    {"FullRunEndsByItselfAfterTheLastSecond", 640, 480, true, OnDialog::Run, Ending::ByItself},
    {"WindowDestroyedFromOutsideEndsWithOneLine", 640, 480, true, OnDialog::Run,
     Ending::WindowDestroyed, "quorvane: the window was destroyed by another program"},
    {"ConnectionKilledFromOutsideEndsWithOneLine", 640, 480, true, OnDialog::Run,
     Ending::ClientKilled, "quorvane: lost the connection to the display"},
};

// Names the case in test output.
void PrintTo(const PlayerCase& c, std::ostream* out) { *out << c.name; }

class PlayerTest : public ::testing::TestWithParam<PlayerCase> {
  protected:
    // A working folder with data/: the generated data where it exists; the music is the
    // generated one, else a short tune of our own, or none at all.
    std::string makeFolder(bool withMusic) {
        const fs::path folder = scratch.path();
        fs::create_directories(folder / "data");
        const fs::path generated = fs::path(test::buildDir()) / "data";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(generated, ec)) {
            if (entry.path().filename() == "quorvane.ogg") continue;
            fs::create_symlink(entry.path(), folder / "data" / entry.path().filename());
        }
        if (withMusic) {
            if (fs::exists(generated / "quorvane.ogg")) {
                fs::create_symlink(generated / "quorvane.ogg", folder / "data" / "quorvane.ogg");
            } else {
                test::writeFile((folder / "data" / "quorvane.ogg").string(), test::makeOgg(4.0));
            }
        }
        return folder.string();
    }

    std::unique_ptr<test::BackgroundProcess> start(const test::XSession& x, bool withMusic,
                                                   const std::vector<std::string>& env = {}) {
        const std::string dir = makeFolder(withMusic);
        // No accessibility bus here: keeps GTK from warning about it on stderr.
        std::vector<std::string> all{x.displayEnv(), "NO_AT_BRIDGE=1"};
        all.insert(all.end(), env.begin(), env.end());
        return std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{test::buildDir() + "/quorvane"}, all, dir);
    }

    test::TempFolder scratch{"player"};
};

}  // namespace

TEST_P(PlayerTest, EndsAsExpected) {
    const PlayerCase& c = GetParam();
    test::XSession x(c.screenWidth, c.screenHeight);
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(scratch.ok());
    const bool fromOutside =
        c.ending == Ending::WindowDestroyed || c.ending == Ending::ClientKilled;
    // A sound driver that says nothing on stderr, so an ending's one line stands alone.
    auto player = start(x, c.withMusic,
                        fromOutside ? std::vector<std::string>{"SDL_AUDIODRIVER=dummy"}
                                    : std::vector<std::string>{});
    const auto dialog = waitForDialog(x);
    ASSERT_TRUE(dialog) << player->readStderr();
    // Centred on the screen.
    EXPECT_EQ(dialog->x, (c.screenWidth - 353) / 2);
    EXPECT_EQ(dialog->y, (c.screenHeight - 96) / 2);
    switch (c.onDialog) {
        case OnDialog::Esc:
            pressOn(x, *dialog, "Escape");
            break;
        case OnDialog::CloseButton:
            clickControl(x, *dialog, 177, 38, 50, 14);
            break;
        case OnDialog::RunWindowed:
            clickControl(x, *dialog, 7, 20, 43, 12);  // the mode button: windowed
            pressOn(x, *dialog, "Return");
            break;
        case OnDialog::Run:
            pressOn(x, *dialog, "Return");
            break;
    }
    const auto started = std::chrono::steady_clock::now();

    switch (c.ending) {
        case Ending::AtOnce:
            EXPECT_EQ(player->wait(60), 0);
            // Nothing was opened or touched: no demo window, no sound system, no message.
            EXPECT_FALSE(waitForWindow(x, 640, 480, 0s));
            EXPECT_EQ(player->readStderr(), "");
            return;
        case Ending::MessageBox:
            ASSERT_TRUE(waitForText(*player, std::string(c.message) + "\n", 120s));
            EXPECT_TRUE(dismissMessageBox(x));
            EXPECT_EQ(player->wait(60), 0);
            return;
        case Ending::EscOnTheWindow: {
            const auto demo = waitForWindow(x, 640, 480, 120s);
            ASSERT_TRUE(demo) << player->readStderr();
            if (c.onDialog == OnDialog::Run) {
                EXPECT_EQ(demo->x, 0);
                EXPECT_EQ(demo->y, 0);
            } else {
                // The client area sits in the middle of the screen (the window manager adds
                // its frame).
                EXPECT_NEAR(demo->x + 320, c.screenWidth / 2, 40);
                EXPECT_NEAR(demo->y + 240, c.screenHeight / 2, 40);
            }
            EXPECT_TRUE(player->running());
            pressOn(x, *demo, "Escape");
            EXPECT_EQ(player->wait(60), 0);
            break;
        }
        case Ending::WindowDestroyed:
        case Ending::ClientKilled: {
            const auto demo = waitForWindow(x, 640, 480, 120s);
            ASSERT_TRUE(demo) << player->readStderr();
            if (c.ending == Ending::ClientKilled) {
                x.xdotool({"windowkill", demo->id});
            } else {
                ASSERT_TRUE(x.destroyWindow(demo->id));
            }
            EXPECT_EQ(player->wait(60), 1);
            EXPECT_EQ(player->readStderr(), std::string(c.message) + "\n");
            return;
        }
        case Ending::ByItself: {
            EXPECT_EQ(player->wait(400), 0);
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

INSTANTIATE_TEST_SUITE_P(Player, PlayerTest, ::testing::ValuesIn(playerCases),
                         [](const ::testing::TestParamInfo<PlayerCase>& test) {
                             return std::string(test.param.name);
                         });
