// The player on the desktops people run: X11 (Xvfb with a window manager) and Wayland (Weston
// with a seat), a scaled (HiDPI) output, several monitors, and frames paced by the display.
// Pictures are read back from the X server that shows the compositor's outputs.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/DemoMessageLoop.h"
#include "app/DemoMusic.h"
#include "app/DemoWindow.h"
#include "piece/DemoScript.h"
#include "piece/Piece.h"
#include "platform/Events.h"
#include "platform/Window.h"
#include "player/Controls.h"
#include "support/Process.h"
#include "support/TempFolder.h"
#include "support/WestonSession.h"

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<test::BackgroundProcess> startPlayer(std::vector<std::string> args,
                                                     const std::vector<std::string>& env) {
    args.insert(args.begin(), test::buildDir() + "/quorvane");
    std::vector<std::string> all{"SDL_AUDIODRIVER=dummy"};
    all.insert(all.end(), env.begin(), env.end());
    return std::make_unique<test::BackgroundProcess>(args, all, test::buildDir());
}

// Puts the environment of this process on a display, for the tests that open the player's
// window in-process.
void useDisplay(const std::vector<std::string>& env) {
    for (const std::string& entry : env) {
        const auto eq = entry.find('=');
        const std::string name = entry.substr(0, eq), value = entry.substr(eq + 1);
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

double cpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// ---------------------------------------------------------------------------------------------
// X11: the monitor option and the pacing.

TEST(DesktopX11, DisplayBeyondTheMonitorsIsRefusedWithOneLine) {
    test::XSession x(800, 600);
    ASSERT_TRUE(x.ok());
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--display", "1", "--windowed"},
         "quorvane: --display 1: there is no such monitor (only 0)\n"},
        {{"--display", "7"}, "quorvane: --display 7: there is no such monitor (only 0)\n"},
        {{"--display", "x1"}, "quorvane: --display takes a monitor number from 0, not \"x1\"\n"},
        {{"--display", "-1"}, "quorvane: --display takes a monitor number from 0, not \"-1\"\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{test::buildDir() + "/quorvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r =
            test::runProcess(argv, {x.displayEnv(), "WAYLAND_DISPLAY="}, 60, test::buildDir());
        EXPECT_EQ(r.exitCode, 2) << c.args[1] << r.err;
        EXPECT_EQ(r.err, c.err);
        // Refused before any window opened.
        EXPECT_EQ(x.xdotool({"search", "--name", "^q u o r v a n e"}).out, "");
    }
}

TEST(DesktopX11, HelpListsTheMonitors) {
    test::XSession x(800, 600);
    ASSERT_TRUE(x.ok());
    auto r = test::runProcess({test::buildDir() + "/quorvane", "--help"},
                              {x.displayEnv(), "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--display N"), std::string::npos);
    EXPECT_NE(r.out.find("--no-vsync"), std::string::npos);
    EXPECT_NE(r.out.find("\nmonitors:\n  0  800 x 600 pixels"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    r = test::runProcess({test::buildDir() + "/quorvane", "--help"},
                         {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\nmonitors: none found (no display)\n"), std::string::npos) << r.out;
}

// The player's window in this process, opened as the player opens it.
struct InProcessWindow {
    DemoMessageLoop loop;
    DemoMusic music{musicPath};
    Piece piece;
    DemoWindow window;
    bool created = false;

    explicit InProcessWindow(const DisplaySettings& settings)
        : window(pieceTitle, settings, piece, music) {
        created = window.createWindow(loop);
    }
    ~InProcessWindow() {
        window.releaseResources();
        piece.teardown();
        window.destroyWindow();
    }
};

DisplaySettings smallWindow(bool vsync) {
    DisplaySettings s;
    s.fullscreen = false;
    s.width = 320;
    s.height = 240;
    s.vsync = vsync;
    return s;
}

// Adaptive vsync where the driver offers it, else vsync; none with --no-vsync. Whatever was
// asked, the player's idea of the interval is what the driver reads back, and it paces the
// frames itself whenever that is none.
struct IntervalCase {
    const char* name;
    bool wayland;
    bool vsync;
    std::vector<int> accepted;  // what may be in force
};

class DesktopSwapInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(DesktopSwapInterval, AskedForIsInForce) {
    const IntervalCase& c = GetParam();
    std::unique_ptr<test::XSession> x;
    std::unique_ptr<test::WestonSession> weston;
    if (c.wayland) {
        weston = std::make_unique<test::WestonSession>(640, 480);
        ASSERT_TRUE(weston->ok()) << weston->error();
        useDisplay(weston->clientEnv());
    } else {
        x = std::make_unique<test::XSession>(640, 480);
        ASSERT_TRUE(x->ok());
        useDisplay({x->displayEnv(), "WAYLAND_DISPLAY="});
    }
    ASSERT_TRUE(platform::initVideo(false));
    {
        InProcessWindow w(smallWindow(c.vsync));
        ASSERT_TRUE(w.created);
        const int inForce = SDL_GL_GetSwapInterval();
        EXPECT_EQ(w.window.swapInterval(), inForce);
        EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), inForce), c.accepted.end())
            << inForce;
        EXPECT_EQ(w.window.framePacer().displayPaces(), inForce != 0);
    }
    platform::quitVideo();
}

// Xvfb's GLX has no swap control at all: vsync asked for, none in force.
INSTANTIATE_TEST_SUITE_P(Desktop, DesktopSwapInterval,
                         ::testing::Values(IntervalCase{"X11Vsync", false, true, {-1, 1, 0}},
                                           IntervalCase{"X11NoVsync", false, false, {0}},
                                           IntervalCase{"WaylandVsync", true, true, {-1}},
                                           IntervalCase{"WaylandNoVsync", true, false, {0}}),
                         [](const ::testing::TestParamInfo<IntervalCase>& p) {
                             return std::string(p.param.name);
                         });

// Xvfb does not pace swaps: the player draws no more frames a second than the refresh rate
// (60 Hz where the driver does not say), sleeping between them.
class DesktopPacing : public ::testing::TestWithParam<bool> {};

TEST_P(DesktopPacing, FramesStayAtOrUnderTheRefreshRate) {
    const bool vsync = GetParam();
    test::XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    useDisplay({x.displayEnv(), "WAYLAND_DISPLAY="});
    ASSERT_TRUE(platform::initVideo(false));
    {
        InProcessWindow w(smallWindow(vsync));
        ASSERT_TRUE(w.created);
        w.piece.build();
        w.music.readMusicFile();
        ASSERT_EQ(w.music.startSound(), nullptr);
        w.music.startPlayback();
        // A light scene: a picture and the sliding overlay.
        w.window.seekTo(20.0);
        const FramePacer& pacer = w.window.framePacer();
        EXPECT_FALSE(pacer.displayPaces());
        const int refresh = w.window.glWindow().refreshRate();
        EXPECT_NEAR(pacer.period(), 1.0 / (refresh > 0 ? refresh : 60), 1e-9);

        std::thread closer([] {
            std::this_thread::sleep_for(4s);
            platform::postCloseRequest();
        });
        const auto frames = w.window.framesShown();
        const double cpu = cpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(w.loop.run(), 0);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        closer.join();
        const auto drawn = static_cast<double>(w.window.framesShown() - frames);
        std::printf("%s: %.0f frames in %.2f s (%.1f a second), %.2f s of CPU\n",
                    vsync ? "vsync asked" : "--no-vsync", drawn, elapsed, drawn / elapsed,
                    cpuSeconds() - cpu);
        EXPECT_GT(drawn, 0);
        // One more than the whole periods in the span: the first frame comes at once.
        EXPECT_LE(drawn, elapsed / pacer.period() + 1.0);
    }
    platform::quitVideo();
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopPacing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "VsyncAsked" : "NoVsync");
                         });

// ---------------------------------------------------------------------------------------------
// Wayland: Weston with a seat, on its X11 backend.

struct Region {
    int x = 0, y = 0, width = 0, height = 0;
};

// An RGB screenshot `stride` pixels wide.
struct Shot {
    std::string rgb;
    int width = 0, height = 0;

    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) +
               (static_cast<std::size_t>(y) * width + x) * 3;
    }
    int brightest(int x, int y) const {
        const unsigned char* p = at(x, y);
        return std::max({p[0], p[1], p[2]});
    }
    // The share of the region's pixels brighter than 40 in any channel.
    double litShare(const Region& r) const {
        long count = 0;
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) count += brightest(x, y) > 40;
        }
        return static_cast<double>(count) / (static_cast<double>(r.width) * r.height);
    }
    int luma(int x, int y) const {
        const unsigned char* p = at(x, y);
        return (p[0] * 2 + p[1] * 5 + p[2]) / 8;
    }
};

Shot shotOf(const test::WestonSession& weston, const test::WestonSession::Output& out) {
    return {weston.screenshot(out), out.width, out.height};
}

void save(const test::WestonSession& weston, const test::WestonSession::Output& out,
          const std::string& name) {
    if (const char* folder = std::getenv("QUORVANE_SCREENSHOTS")) {
        weston.x().screenshotPng(out.x, out.y, out.width, out.height,
                                 std::string(folder) + "/" + name + ".png");
    }
}

// The piece's client area in a screenshot: `width` x `height` pixels whose top and bottom
// `bar` rows are black (the bars around the 2:1 band), bordered at the sides and below by the
// screenshot's edges or by something not black (the desktop; the title bar is above).
std::optional<Region> findPicture(const Shot& shot, int width, int height, int bar) {
    const int w = shot.width, h = shot.height;
    if (shot.rgb.empty() || width > w || height > h) return std::nullopt;
    // Counts of pixels that are not black, summed over the rectangle above and left of each.
    std::vector<long> sums(static_cast<std::size_t>(w + 1) * (h + 1), 0);
    auto sum = [&](int x, int y) -> long& {
        return sums[static_cast<std::size_t>(y) * (w + 1) + x];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            sum(x + 1, y + 1) =
                sum(x, y + 1) + sum(x + 1, y) - sum(x, y) + (shot.brightest(x, y) > 8);
        }
    }
    auto unlit = [&](int x, int y, int rw, int rh) {
        return sum(x + rw, y + rh) - sum(x, y + rh) - sum(x + rw, y) + sum(x, y) == 0;
    };
    for (int y = 0; y + height <= h; ++y) {
        for (int x = 0; x + width <= w; ++x) {
            if (!unlit(x, y, width, bar) || !unlit(x, y + height - bar, width, bar)) continue;
            if (x > 0 && unlit(x - 1, y, 1, height)) continue;
            if (x + width < w && unlit(x + width, y, 1, height)) continue;
            if (y + height < h && unlit(x, y + height, width, 1)) continue;
            return Region{x, y, width, height};
        }
    }
    return std::nullopt;
}

std::optional<Region> waitForPicture(const test::WestonSession& weston,
                                     const test::WestonSession::Output& out, int width, int height,
                                     int bar, std::chrono::seconds timeout = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto found = findPicture(shotOf(weston, out), width, height, bar)) return found;
        std::this_thread::sleep_for(500ms);
    }
    return std::nullopt;
}

// The text in a title bar: the columns of pixels that stand out from the bar's own colour (its
// left end's) in the rows just above the client area, left of the buttons at its right end.
// Empty (first > last) when there is none.
struct TextSpan {
    int first = 1, last = 0, pixels = 0;
};

TextSpan titleText(const Shot& shot, const Region& client) {
    TextSpan span{client.x + client.width, client.x - 1, 0};
    const int bar = shot.luma(client.x + 3, client.y - 3);
    // The bar's rows: up to where its left end changes colour.
    int top = client.y - 1;
    while (top > 0 && std::abs(shot.luma(client.x + 3, top - 1) - bar) < 12) --top;
    for (int y = top; y < client.y; ++y) {
        for (int x = client.x; x < client.x + client.width - 120; ++x) {
            if (std::abs(shot.luma(x, y) - bar) < 50) continue;
            span.first = std::min(span.first, x);
            span.last = std::max(span.last, x);
            ++span.pixels;
        }
    }
    return span;
}

TEST(DesktopWayland, TheTitleBarShowsTheTitle) {
    test::WestonSession weston(800, 600);
    ASSERT_TRUE(weston.ok()) << weston.error();
    const auto& out = weston.outputs().front();
    // 480 x 360: the band is 480 x 240 with 60 black rows above and below. The title is the
    // plain one until the piece is paused.
    auto player = startPlayer({"--windowed", "--size", "480x360"}, weston.clientEnv());
    const auto client = waitForPicture(weston, out, 480, 360, 58);
    save(weston, out, "wayland-title-playing");
    ASSERT_TRUE(client) << player->readStderr();
    // Decorations of its own: a title bar right above the client area, with the title in it.
    const Shot playing = shotOf(weston, out);
    const TextSpan plain = titleText(playing, *client);
    EXPECT_GT(plain.pixels, 40);
    const int middle = client->x + client->width / 2;
    EXPECT_LT(plain.first, middle);
    EXPECT_GT(plain.last, middle);
    EXPECT_LT(plain.last - plain.first, client->width / 3);

    // Paused, the title grows the time and the rows: its centred text now starts further left.
    weston.press("space");
    std::optional<TextSpan> longer;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!longer && std::chrono::steady_clock::now() < deadline) {
        const TextSpan now = titleText(shotOf(weston, out), *client);
        if (now.pixels > plain.pixels && now.first < plain.first - 40) longer = now;
        std::this_thread::sleep_for(300ms);
    }
    save(weston, out, "wayland-title-paused");
    EXPECT_TRUE(longer);
    EXPECT_TRUE(player->running());
    weston.press("Escape");
    EXPECT_EQ(player->wait(60), 0);
    // The plugin is installed: nothing to say about decorations.
    EXPECT_EQ(player->readStderr().find("libdecor"), std::string::npos) << player->readStderr();
}

// Along the rows: steps (a pixel differs from its left neighbour by more than `step`) and
// one-pixel peaks (a pixel brighter or darker than both neighbours by more than `step`). A
// picture drawn at half the size and magnified has steps but next to no peaks: its narrowest
// feature is two pixels wide.
struct Detail {
    long steps = 0, peaks = 0;
};

Detail detailIn(const Shot& shot, const Region& r, int step = 24) {
    Detail d;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x + 1; x + 1 < r.x + r.width; ++x) {
            const int p = shot.luma(x, y), left = shot.luma(x - 1, y), right = shot.luma(x + 1, y);
            d.steps += std::abs(p - left) > step;
            d.peaks +=
                (p - left > step && p - right > step) || (left - p > step && right - p > step);
        }
    }
    return d;
}

// A 320 x 240 window on an output scaled by 2, paused in the opening (whose particles are fine
// streaks and points): the share of one-pixel peaks among the steps in its band. Drawn at the
// physical pixels it is about one in twenty; drawn at 320 x 240 and doubled, under one in a
// hundred.
std::optional<double> peakShareAtScale2(const test::WestonSession& weston,
                                        const std::vector<std::string>& env,
                                        const std::string& name, std::string& stderrText) {
    const auto& out = weston.outputs().front();
    // A 320 x 240 window is 640 x 480 physical pixels; its bars are 80 of them.
    auto player = startPlayer({"--windowed", "--size", "320x240"}, env);
    const auto client = waitForPicture(weston, out, 640, 480, 78);
    stderrText = player->readStderr();
    if (!client) {
        ADD_FAILURE() << "no picture: " << stderrText;
        return std::nullopt;
    }
    const Region band{client->x, client->y + 80, 640, 320};
    // The window is black until the piece has loaded and sought.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (shotOf(weston, out).litShare(band) < 0.2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(500ms);
    }
    weston.press("space");  // a still picture
    std::this_thread::sleep_for(2s);
    const Shot shot = shotOf(weston, out);
    save(weston, out, name);
    const Detail detail = detailIn(shot, band);
    std::printf("%s, in the band: %ld steps, %ld one-pixel peaks\n", name.c_str(), detail.steps,
                detail.peaks);
    weston.press("Escape");
    EXPECT_EQ(player->wait(60), 0);
    stderrText = player->readStderr();
    if (detail.steps <= 300) {
        ADD_FAILURE() << "hardly a picture: " << detail.steps << " steps";
        return std::nullopt;
    }
    return static_cast<double>(detail.peaks) / detail.steps;
}

TEST(DesktopWayland, AtScale2ThePictureHasDetailAtThePhysicalPixel) {
    test::WestonSession weston(640, 480, 2);
    ASSERT_TRUE(weston.ok()) << weston.error();
    std::string err;
    const auto peaks = peakShareAtScale2(weston, weston.clientEnv(), "wayland-scale2-paused", err);
    ASSERT_TRUE(peaks);
    EXPECT_GT(*peaks, 0.025);
}

// A Wayland session with Xwayland beside it sets both DISPLAY and WAYLAND_DISPLAY, as GNOME's
// and KDE's do: the player goes to Wayland, drawn at the physical pixels, not through Xwayland
// at half of them. Without libdecor's plugin it takes Xwayland, as before, and says why.
TEST(DesktopWayland, InASessionWithXwaylandThePlayerIsWaylandsUnlessThePluginIsMissing) {
    test::WestonSession weston(640, 480, 2, 1, true);
    ASSERT_TRUE(weston.ok()) << weston.error();
    std::vector<std::string> env = weston.sessionEnv();
    env.push_back("SDL_VIDEODRIVER=");
    std::string err;
    const auto sharp = peakShareAtScale2(weston, env, "xwayland-session-scale2", err);
    ASSERT_TRUE(sharp);
    EXPECT_GT(*sharp, 0.025);
    EXPECT_EQ(err, "");  // nothing to say

    // No plugin: the window is Xwayland's, an X window on the session's X display.
    test::TempFolder noPlugins("no-libdecor-plugins");
    ASSERT_TRUE(noPlugins.ok());
    env.push_back("LIBDECOR_PLUGIN_DIR=" + noPlugins.path());
    auto player = startPlayer({"--windowed", "--size", "320x240"}, env);
    const std::string xDisplay = weston.sessionEnv().front();
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    bool onX = false;
    while (!onX && player->running() && std::chrono::steady_clock::now() < deadline) {
        onX = !test::runProcess({"xdotool", "search", "--name", "^q u o r v a n e"}, {xDisplay})
                   .out.empty();
        if (!onX) std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(onX) << player->readStderr();
    EXPECT_EQ(player->readStderr(),
              "quorvane: no libdecor plugin for a title bar on Wayland, so the window opens "
              "through Xwayland (install libdecor-0-plugin-1-cairo)\n");
    weston.press("Escape");
    EXPECT_EQ(player->wait(60), 0);
}

// Whether the region stays the same for a second: a paused picture.
bool standsStill(const test::WestonSession& weston, const test::WestonSession::Output& out,
                 const Region& r) {
    auto cut = [&](const Shot& shot) {
        std::string rows;
        for (int y = r.y; y < r.y + r.height; ++y) {
            rows.append(reinterpret_cast<const char*>(shot.at(r.x, y)),
                        static_cast<std::size_t>(r.width) * 3);
        }
        return rows;
    };
    const std::string before = cut(shotOf(weston, out));
    std::this_thread::sleep_for(1s);
    return cut(shotOf(weston, out)) == before;
}

TEST(DesktopWayland, AtScale2TheMouseHitsTheBarWhereItIsDrawn) {
    test::WestonSession weston(640, 480, 2);
    ASSERT_TRUE(weston.ok()) << weston.error();
    const auto& out = weston.outputs().front();
    auto player =
        startPlayer({"--windowed", "--size", "320x240", "--start", "61"}, weston.clientEnv());
    const auto client = waitForPicture(weston, out, 640, 480, 78);
    ASSERT_TRUE(client) << player->readStderr();
    // The bar as the player lays it out in the 640 x 480 drawable, two pixels to a unit.
    const BarLayout bar = barLayout(640, 480, 2.0, false);
    const Region above{client->x, client->y + 80, 640, static_cast<int>(bar.bar.y) - 80};
    auto mouse = [&](const std::vector<std::string>& action, double x, double y) {
        weston.x().xdotool({"mousemove", "--window", out.id,
                            std::to_string(client->x + static_cast<int>(x)),
                            std::to_string(client->y + static_cast<int>(y))});
        if (!action.empty()) weston.x().xdotool(action);
    };
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (shotOf(weston, out).litShare(above) < 0.2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(500ms);
    }

    // A click on the picture pauses; the pointer then rests in the black above the band.
    mouse({"click", "1"}, 320, 200);
    mouse({}, 320, 40);
    bool paused = false;
    while (!paused && std::chrono::steady_clock::now() < deadline) {
        paused = standsStill(weston, out, above);
    }
    ASSERT_TRUE(paused) << "a click on the picture did not pause";
    const Shot at61 = shotOf(weston, out);
    // Still, and lit: the black after the piece's end stands still too.
    ASSERT_GE(at61.litShare(above), 0.2) << "the piece ran to its end instead of pausing";

    // A click where the bar shows time 100 seeks there: another still picture. Taken for a
    // click on the picture, it would resume instead.
    mouse({}, bar.xAt(100.0), bar.bar.y + bar.bar.height / 2);
    std::this_thread::sleep_for(500ms);
    mouse({"click", "1"}, bar.xAt(100.0), bar.bar.y + bar.bar.height / 2);
    std::this_thread::sleep_for(500ms);
    save(weston, out, "wayland-scale2-bar");
    mouse({}, 320, 40);
    std::this_thread::sleep_for(3s);
    save(weston, out, "wayland-scale2-sought");
    const Shot sought = shotOf(weston, out);
    long changed = 0;
    for (int y = above.y; y < above.y + above.height; ++y) {
        for (int x = above.x; x < above.x + above.width; ++x) {
            changed += std::memcmp(at61.at(x, y), sought.at(x, y), 3) != 0;
        }
    }
    EXPECT_GT(changed, above.width * above.height / 4) << "no seek";
    ASSERT_TRUE(player->running()) << "the player ended instead of seeking";
    EXPECT_TRUE(standsStill(weston, out, above)) << "the piece plays again";
    weston.press("Escape");
    EXPECT_EQ(player->wait(60), 0);
}

TEST(DesktopWayland, FullscreenOnDisplay1FillsTheSecondOutput) {
    test::WestonSession weston(480, 360, 1, 2);
    ASSERT_TRUE(weston.ok()) << weston.error();
    const auto& first = weston.outputs()[0];
    const auto& second = weston.outputs()[1];
    // Drawn at 640 x 480 and scaled to 480 x 360: the band is 480 x 240, 60 rows of bars.
    auto player = startPlayer({"--fullscreen", "--display", "1"}, weston.clientEnv());
    const auto picture = waitForPicture(weston, second, 480, 360, 58);
    save(weston, first, "wayland-display1-first");
    save(weston, second, "wayland-display1-second");
    ASSERT_TRUE(picture) << player->readStderr();
    EXPECT_EQ(picture->x, 0);
    EXPECT_EQ(picture->y, 0);
    // The first output still shows the compositor's background.
    EXPECT_GT(weston.backgroundShare(first), 0.9);
    weston.press("Escape");
    player->wait(5);
}

TEST(DesktopWayland, WithoutTheDecorationPluginItSaysSoInOneLine) {
    test::WestonSession weston(640, 480);
    ASSERT_TRUE(weston.ok()) << weston.error();
    test::TempFolder noPlugins("no-libdecor-plugins");
    ASSERT_TRUE(noPlugins.ok());
    std::vector<std::string> env = weston.clientEnv();
    env.push_back("LIBDECOR_PLUGIN_DIR=" + noPlugins.path());
    auto player = startPlayer({"--windowed", "--size", "320x240"}, env);
    const std::string line =
        "quorvane: no libdecor plugin, so the window has no title bar "
        "(install libdecor-0-plugin-1-cairo)\n";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (player->readStderr().find(line) == std::string::npos && player->running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(player->readStderr(), line);
    EXPECT_TRUE(player->running());  // it plays on, undecorated
}

// A compositor with no input devices at all: SDL 2 would crash starting on it, GTK's dialog
// would wait for ever. Either way the player ends with one line and 1.
TEST(DesktopWayland, ACompositorWithoutASeatIsRefusedInOneLine) {
    test::TempFolder runtime("weston-headless");
    ASSERT_TRUE(runtime.ok());
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    test::BackgroundProcess weston(
        {"weston", "--backend=headless-backend.so", "--socket=wayland-seatless", "--idle-time=0"},
        {"XDG_RUNTIME_DIR=" + runtime.path(), "WAYLAND_DISPLAY="});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(runtime.file("wayland-seatless")) && weston.running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(weston.running()) << weston.readStderr();
    const std::vector<std::string> env{"DISPLAY=", "WAYLAND_DISPLAY=wayland-seatless",
                                       "XDG_RUNTIME_DIR=" + runtime.path(), "NO_AT_BRIDGE=1"};
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--no-dialog", "--windowed"},
         "quorvane: the Wayland compositor offers no seat (no keyboard, no pointer), and SDL "
         "cannot start without one\n"},
        {{},
         "quorvane: the display offers no seat (no keyboard, no pointer) to answer the settings "
         "dialog with\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{test::buildDir() + "/quorvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = test::runProcess(argv, env, 60, test::buildDir());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
