// The player's media conventions on the desktop, as a user meets them under Xvfb with a window
// manager: the desktop's media controls (MPRIS, driven with Debian's playerctl on a session bus
// of the test's own), the screen saver while paused, the loop, and the volume as heard through
// a sound server's null sink.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "piece/DemoScript.h"
#include "piece/Piece.h"
#include "player/Scenes.h"
#include "support/OggFixture.h"
#include "support/PlayerWindow.h"
#include "support/Process.h"
#include "support/PulseSession.h"
#include "support/SessionBus.h"
#include "support/TempFolder.h"

using namespace quorvane;
using namespace quorvane::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Waits until `done` holds; false when it did not within `timeout`.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

std::unique_ptr<BackgroundProcess> startPlayer(const XSession& x, const std::string& folder,
                                               std::vector<std::string> args,
                                               const std::vector<std::string>& env) {
    args.insert(args.begin(), buildDir() + "/quorvane");
    std::vector<std::string> all{x.displayEnv(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1"};
    all.insert(all.end(), env.begin(), env.end());
    return std::make_unique<BackgroundProcess>(args, all, folder);
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// ---------------------------------------------------------------------------------------------
// MPRIS through playerctl.

class MediaControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok());
        ASSERT_TRUE(bus.ok()) << bus.error();
        ASSERT_TRUE(scratch.ok());
        ASSERT_TRUE(linkBuildData(scratch.path(), true));
    }
    // playerctl on the player, and what it printed.
    std::string ask(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--player=quorvane"};
        all.insert(all.end(), args.begin(), args.end());
        return trimmed(bus.playerctl(all).out);
    }
    double position() { return std::atof(ask({"position"}).c_str()); }

    XSession x{1024, 768};
    SessionBus bus;
    TempFolder scratch{"media-controls"};
};

TEST_F(MediaControlsTest, PlayerctlSeesTheTrackAndDrivesThePlayer) {
    auto player = startPlayer(x, scratch.path(), {"--windowed", "--start", "30"},
                              {bus.clientEnv(), "SDL_AUDIODRIVER=dummy"});
    const auto w = waitForWindow(x, 640, 480, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    ASSERT_TRUE(waitForTitleTime(x, *w));
    ASSERT_TRUE(waitUntil([&] { return trimmed(bus.playerctl({"--list-all"}).out) == "quorvane"; }))
        << bus.playerctl({"--list-all"}).out << bus.playerctl({"--list-all"}).err;

    EXPECT_EQ(ask({"metadata", "xesam:title"}), pieceTitle);
    EXPECT_EQ(ask({"metadata", "xesam:artist"}), pieceArtist);
    EXPECT_EQ(ask({"metadata", "mpris:length"}), "141700000");
    // The picture the controls show is the application icon, there as a file.
    const std::string art = ask({"metadata", "mpris:artUrl"});
    ASSERT_EQ(art.rfind("file://", 0), 0u) << art;
    EXPECT_TRUE(fs::is_regular_file(art.substr(7))) << art;
    EXPECT_EQ(ask({"status"}), "Playing");

    // A client that follows the signals alone (as the desktop's panels do) sees every change.
    BackgroundProcess follow({"playerctl", "--player=quorvane", "--follow", "status"},
                             {bus.clientEnv()}, "", -1, true);
    ASSERT_TRUE(waitUntil([&] { return follow.readStdout() == "Playing\n"; }))
        << follow.readStdout();

    // play-pause pauses: the title shows the time, standing still, and so does the position.
    ask({"play-pause"});
    const auto paused = waitForStillTitle(x, *w);
    ASSERT_TRUE(paused);
    EXPECT_EQ(ask({"status"}), "Paused");
    EXPECT_NEAR(position(), *paused, 0.051);
    ask({"play-pause"});
    EXPECT_TRUE(waitForTitleTime(x, *w, [&](double t) { return t > *paused + 0.5; }));
    EXPECT_EQ(ask({"status"}), "Playing");

    // Seeks, on a paused piece so the times stand still.
    ask({"pause"});
    ASSERT_TRUE(waitUntil([&] { return ask({"status"}) == "Paused"; }));
    ask({"position", "60"});
    EXPECT_TRUE(waitForTitleTime(x, *w, [](double t) { return t == 60.0; }));
    EXPECT_NEAR(position(), 60.0, 1e-6);
    ask({"next"});
    const double nextScene = SceneList(demoScript).next(60.0);
    ASSERT_GT(nextScene, 60.0);
    EXPECT_TRUE(waitForTitleTime(x, *w, [&](double t) { return std::fabs(t - nextScene) < 0.05; }))
        << titleOf(x, *w);
    EXPECT_NEAR(position(), nextScene, 1e-6);

    ask({"volume", "0.5"});
    EXPECT_TRUE(waitUntil([&] { return ask({"volume"}) == "0.500000"; })) << ask({"volume"});

    // A Space on the window: the status follows, both asked and announced.
    pressOn(x, *w, "space");
    EXPECT_TRUE(waitUntil([&] { return ask({"status"}) == "Playing"; }));
    pressOn(x, *w, "space");
    EXPECT_TRUE(waitUntil([&] { return ask({"status"}) == "Paused"; }));
    EXPECT_TRUE(waitUntil([&] {
        return follow.readStdout() == "Playing\nPaused\nPlaying\nPaused\nPlaying\nPaused\n";
    })) << follow.readStdout();

    // Stop leaves it at 0, stopped, until it plays again.
    ask({"stop"});
    EXPECT_TRUE(waitUntil([&] { return ask({"status"}) == "Stopped"; }));
    EXPECT_EQ(position(), 0.0);
    ask({"play"});
    EXPECT_TRUE(waitUntil([&] { return ask({"status"}) == "Playing"; }));

    EXPECT_TRUE(player->running());
    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
    EXPECT_EQ(player->readStderr(), "");
    // Gone from the bus with the player.
    EXPECT_TRUE(waitUntil([&] { return trimmed(bus.playerctl({"--list-all"}).out).empty(); }));
}

TEST_F(MediaControlsTest, WithoutASessionBusThePlayerPlaysAndSaysNothing) {
    // The environment names a bus that is not there, and there is no runtime folder.
    auto player = startPlayer(x, scratch.path(), {"--windowed", "--start", "30"},
                              {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + scratch.file("no-bus"),
                               "XDG_RUNTIME_DIR=", "SDL_AUDIODRIVER=dummy"});
    const auto w = waitForWindow(x, 640, 480, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    EXPECT_TRUE(waitForTitleTime(x, *w, [](double t) { return t > 31.0; })) << titleOf(x, *w);
    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
    EXPECT_EQ(player->readStderr(), "");
}

// The screen saver stays away while the piece plays, and may come while it is paused.
TEST_F(MediaControlsTest, TheScreenSaverMayRunWhilePausedAndIsKeptAwayOnResume) {
    ScreenSaverService screenSaver(bus.address());
    ASSERT_TRUE(screenSaver.ok());
    auto player = startPlayer(x, scratch.path(), {"--windowed", "--start", "30"},
                              {bus.clientEnv(), "SDL_AUDIODRIVER=dummy"});
    const auto w = waitForWindow(x, 640, 480, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    ASSERT_TRUE(waitForTitleTime(x, *w));
    EXPECT_TRUE(waitUntil([&] { return screenSaver.inhibitions() == 1; }));
    pressOn(x, *w, "space");
    ASSERT_TRUE(waitForStillTitle(x, *w));
    EXPECT_TRUE(waitUntil([&] { return screenSaver.inhibitions() == 0; }));
    pressOn(x, *w, "space");
    EXPECT_TRUE(waitUntil([&] { return screenSaver.inhibitions() == 1; }));
    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
}

// ---------------------------------------------------------------------------------------------
// The loop.

TEST(PlayerLoop, TheTimeGoesPastTheEndToZeroAndThePieceGoesOn) {
    XSession x(1024, 768);
    TempFolder scratch("player-loop");
    ASSERT_TRUE(x.ok() && scratch.ok());
    ASSERT_TRUE(linkBuildData(scratch.path(), true));
    auto player = startPlayer(x, scratch.path(), {"--windowed", "--loop", "--start", "140"},
                              {"SDL_AUDIODRIVER=dummy"});
    const auto w = waitForWindow(x, 640, 480, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    ASSERT_TRUE(waitForTitleTime(x, *w, [](double t) { return t >= 140.0; }));
    // Past 141.7 s the time starts again from 0 and runs on.
    EXPECT_TRUE(waitForTitleTime(
        x, *w, [](double t) { return t > 0.5 && t < 20.0; }, 60s))
        << titleOf(x, *w);
    EXPECT_TRUE(player->running());
    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
}

// ---------------------------------------------------------------------------------------------
// The volume, heard through a sound server's null sink.

// The level of a recording, in dB of full scale (RMS); -inf for silence.
double levelDb(const std::vector<std::int16_t>& samples) {
    double sum = 0.0;
    for (const std::int16_t s : samples) sum += static_cast<double>(s) * s;
    const double rms = samples.empty() ? 0.0 : std::sqrt(sum / samples.size()) / 32768.0;
    return 20.0 * std::log10(rms);
}

TEST(PlayerVolume, HalfIs6dBUnderFullAndMutedIsSilence) {
    XSession x(1024, 768);
    PulseSession pulse;
    TempFolder scratch("player-volume");
    ASSERT_TRUE(x.ok() && scratch.ok());
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    ASSERT_TRUE(linkBuildData(scratch.path(), false));
    // A steady tone as the music, so every stretch of it has the same level: a 440 Hz sine at
    // half of full scale, never near clipping.
    const double pi = std::acos(-1.0);
    ASSERT_TRUE(writeFile(scratch.file("data/quorvane.ogg"), makeOgg(40.0, 44100, 2, [&](double t) {
                              return static_cast<float>(0.5 * std::sin(2.0 * pi * 440.0 * t));
                          })));
    auto player = startPlayer(x, scratch.path(), {"--windowed", "--volume", "50", "--start", "1"},
                              {pulse.clientEnv()});
    const auto w = waitForWindow(x, 640, 480, 120s);
    ASSERT_TRUE(w) << player->readStderr();
    ASSERT_TRUE(waitForTitleTime(x, *w, [](double t) { return t > 2.0; }));
    const double half = levelDb(pulse.recordSamples(2.0));

    // Up five times: 100 %. What was mixed before still plays out first; the last two seconds
    // of three are at the new level.
    for (int i = 0; i < 5; ++i) pressOn(x, *w, "Up");
    std::vector<std::int16_t> after = pulse.recordSamples(3.0);
    const std::vector<std::int16_t> full(after.end() - 2 * PulseSession::recordRate, after.end());
    const double fullDb = levelDb(full);
    std::printf("heard: %.2f dBFS at 50 %%, %.2f dBFS at 100 %%\n", half, fullDb);
    EXPECT_NEAR(half - fullDb, -6.02, 1.0);
    EXPECT_GT(fullDb, -12.0);  // the tone itself, at about -9 dBFS

    pressOn(x, *w, "m");
    after = pulse.recordSamples(3.0);
    const std::vector<std::int16_t> muted(after.end() - 2 * PulseSession::recordRate, after.end());
    int loudest = 0;
    for (const std::int16_t s : muted) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    EXPECT_EQ(loudest, 0);

    EXPECT_TRUE(player->running());
    pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0);
}

}  // namespace
