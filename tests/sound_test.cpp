#include "platform/Sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/OggFixture.h"
#include "support/PictureFiles.h"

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
        const char* reason;
    } cases[] = {
        {"empty", good.data(), 0, "no music data"},
        {"null", nullptr, 100, "no music data"},
        {"garbage", garbage.data(), garbage.size(), "not an OGG Vorbis file"},
        {"first 40 bytes", headerOnly.data(), headerOnly.size(), "not an OGG Vorbis file"},
        {"broken header", brokenHeader.data(), brokenHeader.size(), "not an OGG Vorbis file"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(sound.createStream(c.data, c.size, error), 0u) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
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

namespace {

// A tone at 0.2 with a loud burst from `markAt` on, so a listener (and this test) can tell
// where in the output a moment of the music lands.
float markedTone(double t, double markAt) {
    const double level = t >= markAt && t < markAt + 0.5 ? 0.8 : 0.2;
    return static_cast<float>(level * std::sin(2.0 * 3.14159265358979 * 330.0 * t));
}

// Everything the device got for `bytes` played from the start, through SDL's disk driver
// (which writes the device audio to a file as fast as it is taken): 44.1 kHz stereo.
std::vector<std::int16_t> playToTheEnd(const std::vector<std::uint8_t>& bytes) {
    const std::string file = test::makeTempFolder("sound-test") + "/device.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    {
        SoundSystem sound;
        EXPECT_TRUE(sound.init(SoundSystem::defaultDevice, 44100));
        const auto stream = sound.createStream(bytes.data(), bytes.size());
        EXPECT_NE(stream, 0u);
        EXPECT_TRUE(sound.start());
        EXPECT_TRUE(sound.setPosition(stream, 0.0));
        EXPECT_TRUE(sound.play(stream));
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (sound.position(stream) < sound.length(stream) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_NEAR(sound.position(stream), sound.length(stream), oneFrame);
        // A few more buffers, so the end is surely in the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    const auto raw = test::readFile(file);
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    // The driver writes silence while the output is paused: the music starts where the
    // signal does (every fixture starts loud at once).
    std::size_t start = 0;
    while (start + 2 <= samples.size() && std::abs(samples[start]) <= 300) start += 2;
    samples.erase(samples.begin(), samples.begin() + static_cast<long>(start));
    return samples;
}

// Seconds into the output where the left channel first reaches half of full scale after
// `from` seconds; -1 if never.
double loudFrom(const std::vector<std::int16_t>& stereo, double from) {
    for (std::size_t i = static_cast<std::size_t>(from * 44100) * 2; i < stereo.size(); i += 2) {
        if (std::abs(stereo[i]) > 16384) return static_cast<double>(i / 2) / 44100.0;
    }
    return -1.0;
}

// The last frame of the output that is not silence, in seconds.
double soundEnds(const std::vector<std::int16_t>& stereo) {
    for (std::size_t i = stereo.size(); i >= 2; i -= 2) {
        if (std::abs(stereo[i - 2]) > 300) return static_cast<double>(i / 2) / 44100.0;
    }
    return 0.0;
}

}  // namespace

TEST(SoundTest, MusicStaysInTimeAfterADamagedPage) {
    const double markAt = 2.2;
    const auto good = test::makeOgg(3.0, 44100, 2, [&](double t) { return markedTone(t, markAt); });
    const auto pages = test::oggPages(good);
    // The first audio page that ends after 1 s: damage in the middle of the music.
    std::size_t hit = 0;
    while (hit < pages.size() && pages[hit].granule < 44100) ++hit;
    ASSERT_LT(hit + 2, pages.size());
    ASSERT_LT(pages[hit - 1].granule, 44100 * 2);
    const double lost = static_cast<double>(pages[hit].granule - pages[hit - 1].granule) / 44100;
    ASSERT_GT(lost, 0.1);  // long enough to hear, and to fail the check below

    auto scrambled = good;  // the page's checksum no longer fits: the page is skipped
    for (std::size_t i = 40; i < 80; ++i) scrambled[pages[hit].offset + i] ^= 0x5a;
    auto cut = good;  // the page is gone
    cut.erase(cut.begin() + static_cast<long>(pages[hit].offset),
              cut.begin() + static_cast<long>(pages[hit].offset + pages[hit].size));

    const auto reference = playToTheEnd(good);
    const double markThere = loudFrom(reference, 1.5);
    ASSERT_NEAR(markThere, markAt, 0.05);
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
    } cases[] = {{"page with a bad checksum", scrambled}, {"page missing", cut}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundSystem sound;
        ASSERT_TRUE(sound.init(SoundSystem::silentDevice, 44100));
        EXPECT_NEAR(sound.length(sound.createStream(c.bytes.data(), c.bytes.size())), 3.0, 0.001);
        const auto heard = playToTheEnd(c.bytes);
        EXPECT_NEAR(loudFrom(heard, 1.5), markThere, 0.020);
        EXPECT_NEAR(soundEnds(heard), soundEnds(reference), 0.020);
    }
}

// Cut in the middle of a page: the stream is as long as its whole pages, plays them as the
// whole file does, and then is silent; nothing of the cut page is played.
TEST(SoundTest, ACutFilePlaysToWhereItsDataEndsThenStops) {
    const auto good = test::makeOgg(3.0, 44100, 2, [](double t) { return markedTone(t, 0.5); });
    const auto pages = test::oggPages(good);
    std::size_t k = 0;
    while (k < pages.size() && pages[k].granule < 2 * 44100) ++k;
    ASSERT_LT(k + 1, pages.size());
    auto cut = good;
    cut.resize(pages[k].offset + pages[k].size / 2);
    const double dataEnds = static_cast<double>(pages[k - 1].granule) / 44100;

    SoundSystem silent;
    ASSERT_TRUE(silent.init(SoundSystem::silentDevice, 44100));
    EXPECT_NEAR(silent.length(silent.createStream(cut.data(), cut.size())), dataEnds, oneFrame);
    const auto reference = playToTheEnd(good);
    const auto heard = playToTheEnd(cut);
    EXPECT_NEAR(soundEnds(heard), dataEnds, 0.020);
    const auto same = static_cast<std::size_t>((dataEnds - 0.05) * 44100) * 2;
    ASSERT_GT(heard.size(), same);
    ASSERT_GT(reference.size(), same);
    EXPECT_TRUE(
        std::equal(heard.begin(), heard.begin() + static_cast<long>(same), reference.begin()));
}

TEST(SoundTest, ChainedFilePlaysEveryLink) {
    // A quiet stereo link of 1 s, then a loud mono link of 1.5 s at another rate.
    auto chained = test::makeOgg(1.0, 44100, 2, [](double t) {
        return static_cast<float>(0.2 * std::sin(2.0 * 3.14159265358979 * 440.0 * t));
    });
    const auto second = test::makeOgg(
        1.5, 22050, 1,
        [](double t) {
            return static_cast<float>(0.8 * std::sin(2.0 * 3.14159265358979 * 220.0 * t));
        },
        2);
    chained.insert(chained.end(), second.begin(), second.end());

    SoundSystem silent;
    ASSERT_TRUE(silent.init(SoundSystem::silentDevice, 44100));
    const auto stream = silent.createStream(chained.data(), chained.size());
    ASSERT_NE(stream, 0u);
    EXPECT_NEAR(silent.length(stream), 2.5, oneFrame);
    // Positions in the second link, and past the end.
    for (const double at : {1.75, 10.0}) {
        EXPECT_TRUE(silent.setPosition(stream, at));
        EXPECT_NEAR(silent.position(stream), std::min(at, 2.5), 1.0 / 22050) << at;
    }

    const auto heard = playToTheEnd(chained);
    EXPECT_NEAR(loudFrom(heard, 0.0), 1.0, 0.020);
    EXPECT_NEAR(soundEnds(heard), 2.5, 0.020);
}
