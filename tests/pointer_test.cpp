// The player's pointer controls as a user meets them: the program under Xvfb with a window
// manager, driven with xdotool's mouse; the time read from the title, the bar, the overlay and
// the cursor from the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player/Controls.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace quorvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct WindowInfo {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;  // the client area, on the screen
};

std::optional<WindowInfo> geometry(const test::XSession& x, const std::string& id) {
    const auto r = x.run({"xwininfo", "-id", id});
    if (r.exitCode != 0) return std::nullopt;
    WindowInfo w{id};
    std::istringstream lines(r.out);
    auto valueAfter = [](const std::string& line, const char* key, int& value) {
        const auto at = line.find(key);
        if (at != std::string::npos) value = std::atoi(line.c_str() + at + std::strlen(key));
    };
    for (std::string line; std::getline(lines, line);) {
        valueAfter(line, "Absolute upper-left X:", w.x);
        valueAfter(line, "Absolute upper-left Y:", w.y);
        valueAfter(line, "Width:", w.width);
        valueAfter(line, "Height:", w.height);
    }
    return w;
}

std::optional<WindowInfo> waitForWindow(const test::XSession& x, int width, int height,
                                        std::chrono::seconds timeout = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const auto r = x.xdotool({"search", "--onlyvisible", "--name", "^q u o r v a n e"});
        std::istringstream ids(r.out);
        for (std::string id; ids >> id;) {
            const auto w = geometry(x, id);
            if (w && w->width == width && w->height == height) return w;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<double> titleTime(const test::XSession& x, const WindowInfo& w) {
    std::string title = x.xdotool({"getwindowname", w.id}).out;
    while (!title.empty() && title.back() == '\n') title.pop_back();
    static const std::regex shown(R"(^q u o r v a n e  (\d+\.\d) s  rows( \d+)+$)");
    std::smatch m;
    if (!std::regex_match(title, m, shown)) return std::nullopt;
    return std::stod(m[1].str());
}

std::optional<double> waitForTitleTime(
    const test::XSession& x, const WindowInfo& w,
    const std::function<bool(double)>& wanted = [](double) { return true; }) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto t = titleTime(x, w); t && wanted(*t)) return t;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// The title once it has stood still for `hold`: a paused player's. A read right after a click
// may still show the playing time, since the player takes the click at its next frame.
std::optional<double> waitForStillTitle(
    const test::XSession& x, const WindowInfo& w,
    const std::function<bool(double)>& wanted = [](double) { return true; },
    std::chrono::milliseconds hold = 1500ms) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::optional<double> last;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        const auto t = titleTime(x, w);
        const auto now = std::chrono::steady_clock::now();
        if (t != last) {
            last = t;
            since = now;
        } else if (t && wanted(*t) && now - since >= hold) {
            return t;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

void moveTo(const test::XSession& x, const WindowInfo& w, double px, double py) {
    x.xdotool({"mousemove", "--window", w.id, std::to_string(static_cast<int>(px)),
               std::to_string(static_cast<int>(py))});
}

void pressOn(const test::XSession& x, const WindowInfo& w, const char* key) {
    x.xdotool({"windowactivate", "--sync", w.id});
    x.xdotool({"key", key});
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
        fs::create_directories(folder / "data");
        for (const auto& entry : fs::directory_iterator(fs::path(test::buildDir()) / "data")) {
            fs::create_symlink(entry.path(), folder / "data" / entry.path().filename());
        }
        player = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{test::buildDir() + "/quorvane", "--windowed", "--size",
                                     "800x600", "--start", at},
            std::vector<std::string>{x.displayEnv(), "NO_AT_BRIDGE=1"}, folder.string());
        auto w = waitForWindow(x, 800, 600);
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
    ASSERT_TRUE(paused);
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
