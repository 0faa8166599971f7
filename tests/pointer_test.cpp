// The player's pointer controls as a user meets them: the program under Xvfb with a window
// manager, driven with xdotool's mouse; the time read from the title, the bar, the overlay and
// the cursor from the screen.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "player/Controls.h"
#include "support/Files.h"
#include "support/PlayerWindow.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace quorvane;
using namespace quorvane::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void moveTo(const test::XSession& x, const WindowInfo& w, double px, double py) {
    x.xdotool({"mousemove", "--window", w.id, std::to_string(static_cast<int>(px)),
               std::to_string(static_cast<int>(py))});
}

// Keeps the pointer moving at a point of the window while it lives, so what motion shows stays
// shown however slow the machine is.
std::unique_ptr<test::BackgroundProcess> wiggle(const test::XSession& x, const WindowInfo& w,
                                                int px, int py) {
    const std::string at = " --window " + w.id + " " + std::to_string(px) + " ";
    const std::string script = "while :; do xdotool mousemove" + at + std::to_string(py) +
                               "; xdotool mousemove" + at + std::to_string(py + 1) +
                               "; sleep 0.1; done";
    auto p = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{"sh", "-c", script},
                                                       std::vector<std::string>{x.displayEnv()});
    std::this_thread::sleep_for(700ms);
    return p;
}

struct Region {
    int x, y, width, height;
};

// The share of the region's pixels that differ between two screenshots of a window
// `stride` pixels wide.
double changedShare(const std::string& a, const std::string& b, int stride, const Region& r) {
    if (a.size() != b.size() || a.empty()) return -1.0;
    long changed = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * stride + x) * 3;
            changed += a.compare(i, 3, b, i, 3) != 0;
        }
    }
    return static_cast<double>(changed) / (static_cast<double>(r.width) * r.height);
}

int brightest(const std::string& rgb, int stride, const Region& r) {
    int most = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * stride + x) * 3;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, static_cast<int>(static_cast<unsigned char>(rgb[i + c])));
        }
    }
    return most;
}

class PointerTest : public ::testing::Test {
  protected:
    // The player in an 800 x 600 window at `start`: the band is 800 x 400 from row 100.
    std::optional<WindowInfo> start(const char* at) {
        if (!x.ok() || !scratch.ok()) return std::nullopt;
        const fs::path folder = scratch.path();
        if (!test::linkBuildData(folder.string(), true)) return std::nullopt;
        player = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{test::buildDir() + "/quorvane", "--windowed", "--size",
                                     "800x600", "--start", at},
            std::vector<std::string>{x.displayEnv(), "NO_AT_BRIDGE=1"}, folder.string());
        auto w = waitForWindow(x, 800, 600, 120s);
        if (w) x.xdotool({"windowactivate", "--sync", w->id});
        return w;
    }
    void finish(const WindowInfo& w) {
        pressOn(x, w, "Escape");
        EXPECT_EQ(player->wait(60), 0);
        EXPECT_EQ(player->readStderr().find("Could not"), std::string::npos)
            << player->readStderr();
    }

    test::XSession x{1024, 768};
    test::TempFolder scratch{"pointer"};
    std::unique_ptr<test::BackgroundProcess> player;
    const BarLayout bar = barLayout(800, 600, 1.0, false);
    const double barMiddle = bar.bar.y + bar.bar.height / 2;
};

TEST_F(PointerTest, AClickPausesAClickOnTheBarSeeksThereAndTheWheelSeeks5s) {
    const auto w = start("61");
    ASSERT_TRUE(w) << (player ? player->readStderr() : "");
    moveTo(x, *w, 400, 250);
    x.xdotool({"click", "1"});
    const auto paused = waitForStillTitle(x, *w);  // time stands still
    ASSERT_TRUE(paused) << "still playing: " << titleOf(x, *w);
    EXPECT_GE(*paused, 61.0);

    // The bar shows once the pointer moves over the picture; a click on it seeks there, and
    // the player stays paused.
    moveTo(x, *w, bar.xAt(100.0), barMiddle);
    x.xdotool({"click", "1"});
    const auto sought = waitForStillTitle(x, *w, [&](double t) { return t != *paused; });
    ASSERT_TRUE(sought);
    EXPECT_NEAR(*sought, 100.0, 0.5);

    x.xdotool({"click", "4"});  // wheel up
    const auto wheeled = waitForTitleTime(x, *w, [&](double t) { return t != *sought; });
    ASSERT_TRUE(wheeled);
    EXPECT_NEAR(*wheeled, *sought + 5.0, 0.11);
    finish(*w);
}

// A click is a click however late the player looks at it: stopped while its window loses and
// regains the focus and is clicked, it finds the three together, and the click still pauses.
TEST_F(PointerTest, AClickThatArrivesWithTheFocusStillPauses) {
    const auto w = start("61");
    ASSERT_TRUE(w) << (player ? player->readStderr() : "");
    ASSERT_TRUE(waitForTitleTime(x, *w));
    moveTo(x, *w, 400, 250);
    const auto info = x.run({"xwininfo", "-root"});
    const auto at = info.out.find("Window id: ");
    ASSERT_NE(at, std::string::npos) << info.out << info.err;
    const std::string root = info.out.substr(at + 11, info.out.find(' ', at + 11) - at - 11);
    ASSERT_EQ(::kill(player->pid(), SIGSTOP), 0);
    x.xdotool({"windowfocus", "--sync", root});
    x.xdotool({"windowactivate", "--sync", w->id});
    x.xdotool({"click", "1"});
    ::kill(player->pid(), SIGCONT);
    const auto paused = waitForStillTitle(x, *w);
    ASSERT_TRUE(paused) << "still playing: " << titleOf(x, *w);
    EXPECT_GE(*paused, 61.0);
    finish(*w);
}

TEST_F(PointerTest, ADoubleClickSwitchesToFullscreenAndBack) {
    const auto w = start("1");
    ASSERT_TRUE(w) << (player ? player->readStderr() : "");
    moveTo(x, *w, 400, 250);
    x.xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    const auto full = waitForWindow(x, 1024, 768, 20s);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->x, 0);
    EXPECT_EQ(full->y, 0);
    // The two clicks paused and resumed: the piece plays on.
    const auto first = waitForTitleTime(x, *full);
    ASSERT_TRUE(first);
    EXPECT_TRUE(waitForTitleTime(x, *full, [&](double t) { return t > *first + 0.5; }));

    moveTo(x, *full, 512, 384);
    x.xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    const auto back = waitForWindow(x, 800, 600, 20s);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, w->x);
    EXPECT_EQ(back->y, w->y);
    finish(*back);
}

// Two presses 150 ms apart are a double-click even when the player reads the second one much
// later (here it is stopped for 700 ms, as a slow frame would hold it).
TEST_F(PointerTest, ADoubleClickReadLateIsStillADoubleClick) {
    const auto w = start("1");
    ASSERT_TRUE(w) << (player ? player->readStderr() : "");
    ASSERT_TRUE(waitForTitleTime(x, *w));
    moveTo(x, *w, 400, 250);
    x.xdotool({"click", "1"});
    std::this_thread::sleep_for(150ms);
    ASSERT_EQ(::kill(player->pid(), SIGSTOP), 0);
    x.xdotool({"click", "1"});
    std::this_thread::sleep_for(700ms);
    ::kill(player->pid(), SIGCONT);
    const auto full = waitForWindow(x, 1024, 768, 20s);
    ASSERT_TRUE(full) << "no fullscreen: " << titleOf(x, *w);
    finish(*full);
}

TEST_F(PointerTest, OverAPausedPictureTheBarShowsAndFadesTheCursorHidesAndIShowsTheOverlay) {
    const auto w = start("61");
    ASSERT_TRUE(w) << (player ? player->readStderr() : "");
    pressOn(x, *w, "space");
    ASSERT_TRUE(waitForStillTitle(x, *w));
    // The pointer rests in the black above the band: neither bar nor cursor after a while.
    moveTo(x, *w, 400, 50);
    std::this_thread::sleep_for(3500ms);
    const Region pointer{384, 34, 32, 32};
    const Region strip{0, static_cast<int>(bar.bar.y), 800, static_cast<int>(bar.bar.height)};
    const Region above{0, 100, 800, static_cast<int>(bar.bar.y) - 100};
    const std::string idle = x.screenshot(w->x, w->y, 800, 600, true);
    ASSERT_FALSE(idle.empty());
    EXPECT_LE(brightest(idle, 800, pointer), 8) << "the cursor is still shown";

    std::string withBar, cursorShown;
    {
        const auto moving = wiggle(x, *w, 400, 250);
        withBar = x.screenshot(w->x, w->y, 800, 600);
    }
    {
        const auto moving = wiggle(x, *w, 400, 50);
        cursorShown = x.screenshot(w->x, w->y, 800, 600, true);
    }
    // The bar covers the band's bottom strip; the picture above it is the paused one, exactly.
    EXPECT_GT(changedShare(idle, withBar, 800, strip), 0.3);
    EXPECT_EQ(changedShare(idle, withBar, 800, above), 0.0);
    EXPECT_GT(brightest(cursorShown, 800, pointer), 100) << "no cursor after motion";

    std::this_thread::sleep_for(3500ms);
    const std::string faded = x.screenshot(w->x, w->y, 800, 600, true);
    EXPECT_EQ(changedShare(idle, faded, 800, {0, 0, 800, 600}), 0.0);

    // The overlay: its text and charts over the band, then gone again.
    pressOn(x, *w, "i");
    std::this_thread::sleep_for(1500ms);
    const std::string overlay = x.screenshot(w->x, w->y, 800, 600);
    EXPECT_GT(changedShare(idle, overlay, 800, {0, 100, 400, 60}), 0.2);
    EXPECT_GT(changedShare(idle, overlay, 800, above), 0.2);
    pressOn(x, *w, "i");
    std::this_thread::sleep_for(1500ms);
    const std::string hidden = x.screenshot(w->x, w->y, 800, 600);
    EXPECT_EQ(changedShare(idle, hidden, 800, above), 0.0);
    finish(*w);
}

}  // namespace
