// The player as a user meets it: started under Xvfb with a window manager, driven with
// xdotool through its settings dialog.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/OggFixture.h"
#include "support/Process.h"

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

class PlayerTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (!folder.empty()) fs::remove_all(folder);
    }

    // A working folder with data/: the generated data where it exists; the music is the
    // generated one, else a short tune of our own, or none at all.
    std::string makeFolder(bool withMusic) {
        folder = fs::temp_directory_path() /
                 ("quorvane-player-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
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

    fs::path folder;
};

}  // namespace

TEST_F(PlayerTest, EscOnTheDialogEndsWithoutWindowOrSound) {
    test::XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    auto player = start(x, false);
    const auto dialog = waitForDialog(x);
    ASSERT_TRUE(dialog);
    // Centred on the screen.
    EXPECT_EQ(dialog->x, (640 - 353) / 2);
    EXPECT_EQ(dialog->y, (480 - 96) / 2);
    pressOn(x, *dialog, "Escape");
    EXPECT_EQ(player->wait(60), 0);
    // Nothing was opened or touched: no demo window, no sound system, no message.
    EXPECT_FALSE(waitForWindow(x, 640, 480, 0s));
    EXPECT_EQ(player->readStderr(), "");
}

TEST_F(PlayerTest, CloseButtonEndsLikeEsc) {
    test::XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    auto player = start(x, false);
    const auto dialog = waitForDialog(x);
    ASSERT_TRUE(dialog);
    clickControl(x, *dialog, 177, 38, 50, 14);
    EXPECT_EQ(player->wait(60), 0);
    EXPECT_EQ(player->readStderr(), "");
}

TEST_F(PlayerTest, EnterRunsFullscreenAndEscEnds) {
    test::XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    auto player = start(x, true);
    const auto dialog = waitForDialog(x);
    ASSERT_TRUE(dialog);
    pressOn(x, *dialog, "Return");
    const auto demo = waitForWindow(x, 640, 480, 120s);
    ASSERT_TRUE(demo) << player->readStderr();
    EXPECT_EQ(demo->x, 0);
    EXPECT_EQ(demo->y, 0);
    EXPECT_TRUE(player->running());
    pressOn(x, *demo, "Escape");
    EXPECT_EQ(player->wait(60), 0);
    EXPECT_EQ(player->readStderr().find("Could not"), std::string::npos) << player->readStderr();
}

TEST_F(PlayerTest, WindowedModeFromTheDialogOpensACentredWindow) {
    test::XSession x(1024, 768);
    ASSERT_TRUE(x.ok());
    auto player = start(x, true);
    const auto dialog = waitForDialog(x);
    ASSERT_TRUE(dialog);
    clickControl(x, *dialog, 7, 20, 43, 12);  // the mode button: windowed
    pressOn(x, *dialog, "Return");
    const auto demo = waitForWindow(x, 640, 480, 120s);
    ASSERT_TRUE(demo) << player->readStderr();
    // The client area sits in the middle of the screen (the window manager adds its frame).
    EXPECT_NEAR(demo->x + 320, 512, 40);
    EXPECT_NEAR(demo->y + 240, 384, 40);
    pressOn(x, *demo, "Escape");
    EXPECT_EQ(player->wait(60), 0);
    EXPECT_EQ(player->readStderr().find("Could not"), std::string::npos) << player->readStderr();
}

TEST_F(PlayerTest, FullscreenWithoutThatModeShowsTheMessageAndEnds) {
    test::XSession x(1024, 768);  // offers no 640 x 480 mode
    ASSERT_TRUE(x.ok());
    auto player = start(x, true);
    const auto dialog = waitForDialog(x);
    ASSERT_TRUE(dialog);
    pressOn(x, *dialog, "Return");
    ASSERT_TRUE(waitForText(*player, "Graphics mode not supported!\n"));
    EXPECT_TRUE(dismissMessageBox(x));
    EXPECT_EQ(player->wait(60), 0);
}

TEST_F(PlayerTest, MissingMusicShowsTheMessageAndEnds) {
    test::XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    auto player = start(x, false);
    const auto dialog = waitForDialog(x);
    ASSERT_TRUE(dialog);
    pressOn(x, *dialog, "Return");
    ASSERT_TRUE(waitForText(*player, "Could not create the music stream!\n", 120s));
    EXPECT_TRUE(dismissMessageBox(x));
    EXPECT_EQ(player->wait(60), 0);
}

TEST_F(PlayerTest, FullRunEndsByItselfAfterTheLastSecond) {
    test::XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    auto player = start(x, true);
    const auto dialog = waitForDialog(x);
    ASSERT_TRUE(dialog);
    pressOn(x, *dialog, "Return");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(player->wait(400), 0);
    const double ran =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The demo clock starts at the music's start, after Enter: the run cannot end earlier.
    EXPECT_GE(ran, 141.7);
    EXPECT_EQ(player->readStderr().find("Could not"), std::string::npos) << player->readStderr();
}

TEST_F(PlayerTest, WindowDestroyedFromOutsideEndsWithOneLine) {
    const struct {
        const char* name;
        bool killClient;  // xdotool windowkill: the server drops the player's connection
        const char* line;
    } cases[] = {
        {"window destroyed", false, "quorvane: the window was destroyed by another program\n"},
        {"client killed", true, "quorvane: lost the connection to the display\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::XSession x(640, 480);
        ASSERT_TRUE(x.ok());
        // A sound driver that says nothing on stderr, so the line stands alone.
        auto player = start(x, true, {"SDL_AUDIODRIVER=dummy"});
        const auto dialog = waitForDialog(x);
        ASSERT_TRUE(dialog);
        pressOn(x, *dialog, "Return");
        const auto demo = waitForWindow(x, 640, 480, 120s);
        ASSERT_TRUE(demo) << player->readStderr();
        if (c.killClient) {
            x.xdotool({"windowkill", demo->id});
        } else {
            ASSERT_TRUE(x.destroyWindow(demo->id));
        }
        EXPECT_EQ(player->wait(60), 1);
        EXPECT_EQ(player->readStderr(), c.line);
    }
}
