#include "platform/Sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/OggFixture.h"

using namespace quorvane;
using platform::SoundSystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double toneSeconds = 3.0;
constexpr double oneFrame = 1.0 / 44100.0;

const std::vector<std::uint8_t>& tone() {
    static const std::vector<std::uint8_t> bytes = test::makeOgg(toneSeconds);
    return bytes;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Plays from `from` for about `wait` seconds and checks that the position moved by the wall
// time that passed: never more than the time since just before play (plus `ahead`), never
// less than `share` of the time since just after it.
void expectAdvanceAtWallClockRate(SoundSystem& sound, double from, double wait, double ahead,
                                  double share, const std::vector<std::uint8_t>& bytes = tone()) {
    const auto stream = sound.createStream(bytes.data(), bytes.size());
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(sound.start());
    ASSERT_TRUE(sound.setPosition(stream, from));
    const auto beforePlay = Clock::now();
    ASSERT_TRUE(sound.play(stream));
    const auto afterPlay = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    const auto beforeRead = Clock::now();
    const double advanced = sound.position(stream) - from;
    const auto afterRead = Clock::now();
    EXPECT_LE(advanced, seconds(afterRead - beforePlay) + ahead);
    EXPECT_GE(advanced, share * seconds(beforeRead - afterPlay));
}

}  // namespace

TEST(SoundTest, StreamFromMemoryHasItsLengthAndStartsAtZero) {
    ASSERT_FALSE(tone().empty());
    SoundSystem sound;
    ASSERT_TRUE(sound.init(SoundSystem::silentDevice, 44100));
    const auto stream = sound.createStream(tone().data(), tone().size());
    ASSERT_NE(stream, 0u);
    EXPECT_NEAR(sound.length(stream), toneSeconds, oneFrame);
    EXPECT_EQ(sound.position(stream), 0.0);
}

TEST(SoundTest, SetPositionIsReportedInSeconds) {
    SoundSystem sound;
    ASSERT_TRUE(sound.init(SoundSystem::silentDevice, 44100));
    const auto stream = sound.createStream(tone().data(), tone().size());
    ASSERT_NE(stream, 0u);
    const struct {
        double set, expected;
    } cases[] = {{0.0, 0.0}, {1.25, 1.25},        {2.5, 2.5},
                 {0.5, 0.5}, {10.0, toneSeconds}, {-1.0, 0.0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(sound.setPosition(stream, c.set)) << c.set;
        EXPECT_NEAR(sound.position(stream), c.expected, oneFrame) << c.set;
    }
}

TEST(SoundTest, SilentOutputAdvancesOnTheWallClock) {
    SoundSystem sound;
    ASSERT_TRUE(sound.init(SoundSystem::silentDevice, 44100));
    EXPECT_TRUE(sound.silent());
    expectAdvanceAtWallClockRate(sound, 0.5, 0.4, 0.0, 1.0);
}

TEST(SoundTest, SilentOutputStopsAtTheEnd) {
    SoundSystem sound;
    ASSERT_TRUE(sound.init(SoundSystem::silentDevice, 44100));
    const auto stream = sound.createStream(tone().data(), tone().size());
    ASSERT_TRUE(sound.setPosition(stream, toneSeconds - 0.05));
    ASSERT_TRUE(sound.play(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(sound.position(stream), toneSeconds, oneFrame);
}

TEST(SoundTest, DeviceOutputCountsTheFramesTheDeviceTook) {
    // SDL's dummy driver takes the audio at the device rate without playing it.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundSystem sound;
    ASSERT_TRUE(sound.init(SoundSystem::defaultDevice, 44100));
    EXPECT_FALSE(sound.silent());
    // The device may run one buffer (1024 frames) ahead; a busy machine may let it lag.
    expectAdvanceAtWallClockRate(sound, 1.0, 1.0, 1024.0 / 44100.0, 0.6);
    sound.free();
    EXPECT_FALSE(sound.initialised());
    unsetenv("SDL_AUDIODRIVER");
}

TEST(SoundTest, StreamOfAnotherRateAndChannelCountPlaysAtItsOwnRate) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto mono = test::makeOgg(2.0, 22050, 1);
    SoundSystem sound;
    ASSERT_TRUE(sound.init(SoundSystem::defaultDevice, 44100));
    const auto stream = sound.createStream(mono.data(), mono.size());
    ASSERT_NE(stream, 0u);
    EXPECT_NEAR(sound.length(stream), 2.0, 1.0 / 22050);
    ASSERT_TRUE(sound.setPosition(stream, 0.75));
    EXPECT_NEAR(sound.position(stream), 0.75, 1.0 / 22050);
    expectAdvanceAtWallClockRate(sound, 0.25, 0.5, 1024.0 / 44100.0, 0.6, mono);
    sound.free();
    unsetenv("SDL_AUDIODRIVER");
}

TEST(SoundTest, BytesThatAreNoOggStreamGiveNoStream) {
    SoundSystem sound;
    ASSERT_TRUE(sound.init(SoundSystem::silentDevice, 44100));
    const std::vector<std::uint8_t>& good = tone();
    std::vector<std::uint8_t> garbage(4096);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37);
    std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 40);
    std::vector<std::uint8_t> brokenHeader = good;
    for (std::size_t i = 28; i < 60; ++i) brokenHeader[i] ^= 0x5a;
    const struct {
        const char* name;
        const std::uint8_t* data;
        std::size_t size;
    } cases[] = {
        {"empty", good.data(), 0},
        {"null", nullptr, 100},
        {"garbage", garbage.data(), garbage.size()},
        {"first 40 bytes", headerOnly.data(), headerOnly.size()},
        {"broken header", brokenHeader.data(), brokenHeader.size()},
    };
    for (const auto& c : cases) EXPECT_EQ(sound.createStream(c.data, c.size), 0u) << c.name;
    // The system still works after the failures.
    EXPECT_NE(sound.createStream(good.data(), good.size()), 0u);
}

TEST(SoundTest, NothingWorksBeforeInitOrAfterFree) {
    SoundSystem sound;
    EXPECT_EQ(sound.createStream(tone().data(), tone().size()), 0u);
    EXPECT_FALSE(sound.start());
    EXPECT_FALSE(sound.init(7, 44100));
    ASSERT_TRUE(sound.init(SoundSystem::silentDevice, 44100));
    EXPECT_FALSE(sound.init(SoundSystem::silentDevice, 44100));
    const auto stream = sound.createStream(tone().data(), tone().size());
    ASSERT_NE(stream, 0u);
    sound.free();
    EXPECT_FALSE(sound.play(stream));
    EXPECT_FALSE(sound.setPosition(stream, 1.0));
}
