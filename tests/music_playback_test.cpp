#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/DemoMusic.h"
#include "support/OggFixture.h"
#include "support/TempFolder.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

class MusicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A device that takes the audio at its rate without a sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(scratch.ok());
    }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
    test::TempFolder scratch{"music"};
    const fs::path folder = scratch.path();
};

}  // namespace

TEST_F(MusicTest, ReadMusicFileReadsTheWholeFileOrNothing) {
    const auto ogg = test::makeOgg(1.0);
    ASSERT_TRUE(test::writeFile((folder / "good.ogg").string(), ogg));
    ASSERT_TRUE(test::writeFile((folder / "empty.ogg").string(), {}));
    fs::create_directories(folder / "folder.ogg");
    ASSERT_TRUE(test::writeFile((folder / "locked.ogg").string(), ogg));
    chmod((folder / "locked.ogg").c_str(), 0);
    const bool canReadLocked = access((folder / "locked.ogg").c_str(), R_OK) == 0;  // root can

    const struct {
        const char* name;
        bool present;
        std::int32_t size;
    } cases[] = {
        {"good.ogg", true, static_cast<std::int32_t>(ogg.size())},
        {"missing.ogg", false, 0},
        {"empty.ogg", false, 0},
        {"folder.ogg", false, 0},
        {"locked.ogg", canReadLocked, canReadLocked ? static_cast<std::int32_t>(ogg.size()) : 0},
    };
    for (const auto& c : cases) {
        DemoMusic music((folder / c.name).string());
        music.readMusicFile();
        EXPECT_EQ(music.hasMusic(), c.present) << c.name;
        EXPECT_EQ(music.musicFileSize(), c.size) << c.name;
    }
}

TEST_F(MusicTest, WithoutUsableMusicTheStreamCannotBeCreated) {
    std::vector<std::uint8_t> notOgg(2000, 0x42);
    ASSERT_TRUE(test::writeFile((folder / "noise.ogg").string(), notOgg));
    fs::create_directories(folder / "folder.ogg");
    // The message box says what it always said; stderr names the file and the cause first.
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.ogg", "no such file"},
        {"noise.ogg", "not an OGG file (it does not begin with an Ogg page)"},
        {"folder.ogg", "a folder, not a file"},
    };
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string();
        DemoMusic music(path);
        music.readMusicFile();
        testing::internal::CaptureStderr();
        const char* failure = music.startSound();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(failure, nullptr) << c.name;
        EXPECT_STREQ(failure, "Could not create the music stream!") << c.name;
        EXPECT_EQ(said, "quorvane: cannot load music " + path + ": " + c.reason + "\n");
        music.stopSound();
    }
}

TEST_F(MusicTest, PlaybackAlignsTheClockWithTheMusic) {
    ASSERT_TRUE(test::writeFile((folder / "tune.ogg").string(), test::makeOgg(3.0)));
    DemoMusic music((folder / "tune.ogg").string());
    music.readMusicFile();
    ASSERT_EQ(music.startSound(), nullptr);
    // Before alignment the clock counts from the music's construction.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_GE(music.demoClock().readTime(), 0.3);

    const auto before = std::chrono::steady_clock::now();
    music.startPlayback();
    const double position = music.musicPosition();
    const double clockTime = music.demoClock().readTime();
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    // Both start at the music's beginning, what is heard of it behind by the output's latency
    // (the device's 1024-frame buffer, estimated, and what is left of the one playing): the
    // clock follows the ear, the picture holds at 0 until it gets there.
    const double latency = music.soundSystem().outputLatency();
    EXPECT_NEAR(latency, 1024.0 / 44100.0, 1e-9);
    EXPECT_GE(position, -latency - 1024.0 / 44100.0);
    EXPECT_LE(position, since - latency);
    EXPECT_GE(clockTime, position - 0.001);  // read just before it: both run on together
    EXPECT_LE(clockTime, since - latency);
    EXPECT_EQ(music.demoTime(), 0.0);
    const double demoTime = clockTime;

    music.stopSound();
    EXPECT_EQ(music.musicPosition(), 0.0);
    // The clock keeps running without the music.
    EXPECT_GE(music.demoClock().readTime(), demoTime);
}

TEST_F(MusicTest, PauseHoldsTheTimeAndSeekMovesMusicAndClockTogether) {
    ASSERT_TRUE(test::writeFile((folder / "tune.ogg").string(), test::makeOgg(12.0)));
    // Both outputs: a device that consumes the audio, and the silent one on the wall clock.
    for (const bool silent : {false, true}) {
        if (silent) setenv("SDL_AUDIODRIVER", "none-such", 1);
        DemoMusic music((folder / "tune.ogg").string());
        music.readMusicFile();
        ASSERT_EQ(music.startSound(), nullptr);
        ASSERT_EQ(music.soundSystem().silent(), silent);
        music.startPlayback(2.0);
        EXPECT_GE(music.demoTime(), 2.0);
        EXPECT_LT(music.demoTime(), 2.5);

        music.pause();
        EXPECT_TRUE(music.isPaused());
        const double held = music.demoTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(music.demoTime(), held) << silent;
        EXPECT_NEAR(music.musicPosition(), held, 0.1) << silent;

        music.seek(7.5);  // paused: it stays paused, at the new time
        EXPECT_TRUE(music.isPaused());
        EXPECT_EQ(music.demoTime(), 7.5);

        const auto resumed = std::chrono::steady_clock::now();
        music.resume();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double since =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
        const double t = music.demoTime();
        EXPECT_GE(t, 7.5 + 0.25) << silent;
        EXPECT_LE(t, 7.5 + since + 0.01) << silent;
        // The music went on from the same moment as the clock (within one device buffer; SDL's
        // dummy device, starved on a busy machine, may fall a little further behind).
        EXPECT_NEAR(music.musicPosition(), t, 0.15) << silent;

        music.seek(1.0);  // playing: both jump back
        EXPECT_GE(music.demoTime(), 1.0);
        EXPECT_LT(music.demoTime(), 1.2);
        EXPECT_NEAR(music.musicPosition(), 1.0, 0.1) << silent;
        music.stopSound();
    }
}
