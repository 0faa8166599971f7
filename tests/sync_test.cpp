// The player heard through a sound server of the test's own (a null sink): the latency it
// counts is what the server reports for its stream, and the picture meets the sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/OggFixture.h"
#include "support/PlayerWindow.h"
#include "support/PulseSession.h"
#include "support/TempFolder.h"

using namespace quorvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The music: silence with a sharp click (4 ms of a 2 kHz square wave) every 1.5 s from 1 s on.
constexpr double firstClick = 1.0;
constexpr double clickEvery = 1.5;
constexpr double musicSeconds = 14.0;

float clicks(double t) {
    if (t < firstClick) return 0.0f;
    if (std::fmod(t - firstClick, clickEvery) >= 0.004) return 0.0f;
    return std::fmod(t * 2000.0, 1.0) < 0.5 ? 0.8f : -0.8f;
}

// What --verbose says at an alignment: the latency counted, and the clock against the
// monotonic clock.
struct Alignment {
    double latencyMs = 0.0;
    double demo = 0.0;
    double monotonic = 0.0;
};

std::vector<Alignment> alignments(const std::string& err) {
    static const std::regex line(
        R"(quorvane: sound: ([0-9.]+) ms of output latency counted, [^\n]*the clock reads )"
        R"((-?[0-9.]+) s at ([0-9.]+) s monotonic)");
    std::vector<Alignment> found;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
         ++it) {
        found.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    }
    return found;
}

// The buffer and sink latency pactl reports for the one stream playing, in ms.
std::optional<double> pactlLatencyMs(const test::PulseSession& pulse) {
    const auto r = pulse.pactl({"list", "sink-inputs"});
    std::smatch buffer, sink;
    static const std::regex bufferLine(R"(Buffer Latency: ([0-9]+) usec)");
    static const std::regex sinkLine(R"(Sink Latency: ([0-9]+) usec)");
    if (!std::regex_search(r.out, buffer, bufferLine) || !std::regex_search(r.out, sink, sinkLine))
        return std::nullopt;
    return (std::stod(buffer[1]) + std::stod(sink[1])) / 1000.0;
}

class SyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pulse.ok()) << pulse.error();
        ASSERT_TRUE(x.ok() && scratch.ok());
        const fs::path folder = scratch.path();
        ASSERT_TRUE(test::linkBuildData(folder.string(), false));
        ASSERT_TRUE(test::writeFile((folder / "data" / "quorvane.ogg").string(),
                                    test::makeOgg(musicSeconds, 44100, 2, clicks)));
    }

    std::optional<test::WindowInfo> start(std::vector<std::string> args) {
        std::vector<std::string> argv{test::buildDir() + "/quorvane", "--windowed", "--size",
                                      "320x240", "--verbose"};
        argv.insert(argv.end(), args.begin(), args.end());
        player = std::make_unique<test::BackgroundProcess>(
            argv,
            std::vector<std::string>{x.displayEnv(), "NO_AT_BRIDGE=1", pulse.clientEnv(),
                                     "SDL_AUDIODRIVER="},
            scratch.path());
        return test::waitForWindow(x, 320, 240, 120s);
    }

    // Waits until --verbose has told of `count` alignments.
    std::vector<Alignment> waitForAlignments(std::size_t count) {
        for (int i = 0; i < 200; ++i) {
            auto found = alignments(player->readStderr());
            if (found.size() >= count) return found;
            std::this_thread::sleep_for(50ms);
        }
        return alignments(player->readStderr());
    }

    void finish(const test::WindowInfo& w) {
        test::pressOn(x, w, "Escape");
        EXPECT_EQ(player->wait(60), 0) << player->readStderr();
    }

    test::PulseSession pulse;
    test::XSession x{640, 480};
    test::TempFolder scratch{"sync"};
    std::unique_ptr<test::BackgroundProcess> player;
};

}  // namespace

TEST_F(SyncTest, TheLatencyCountedIsWhatTheServerShowsForTheStream) {
    const auto w = start({"--start", "4"});
    ASSERT_TRUE(w) << player->readStderr();
    ASSERT_EQ(waitForAlignments(2).size(), 2u) << player->readStderr();
    std::this_thread::sleep_for(1s);  // the stream settles
    // Both figures move with where the queue is between two requests, over about 20 ms, so
    // each side is the mean of many: pactl's, and the player's at a seek back and forth (each
    // seek aligns the clock again, counting it anew, as does sound placed again after falling
    // behind). With 16 and 48 of them the means are within about 2 ms of what they estimate.
    std::vector<double> shown;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (const auto ms = pactlLatencyMs(pulse)) shown.push_back(*ms);
            std::this_thread::sleep_for(90ms);
        }
        const std::size_t before = alignments(player->readStderr()).size();
        test::pressOn(x, *w, i % 2 == 0 ? "Right" : "Left");
        ASSERT_GT(waitForAlignments(before + 1).size(), before) << player->readStderr();
    }
    ASSERT_GE(shown.size(), 24u);
    const auto found = alignments(player->readStderr());
    double counted = 0.0;
    for (std::size_t i = 2; i < found.size(); ++i) counted += found[i].latencyMs;
    counted /= static_cast<double>(found.size() - 2);
    const double pactl = std::accumulate(shown.begin(), shown.end(), 0.0) / shown.size();
    std::string readings = "pactl (ms):";
    auto add = [&readings](double ms) {
        char figure[16];
        std::snprintf(figure, sizeof figure, " %.1f", ms);
        readings += figure;
    };
    for (const double ms : shown) add(ms);
    readings += "\ncounted (ms):";
    for (std::size_t i = 2; i < found.size(); ++i) add(found[i].latencyMs);
    std::printf("%s\n", readings.c_str());
    EXPECT_NEAR(counted, pactl, 6.0) << readings << "\n" << player->readStderr();
    EXPECT_NE(player->readStderr().find("reported by pulseaudio"), std::string::npos)
        << player->readStderr();
    finish(*w);
}

TEST_F(SyncTest, ThePictureMeetsTheSound) {
    // The recording starts first and runs while the player starts and plays from 1 s.
    std::vector<double> onsets;
    std::thread recorder([&] { onsets = pulse.recordOnsets(musicSeconds + 6.0, 0.3, 0.5); });
    const auto w = start({"--start", "1"});
    recorder.join();
    ASSERT_TRUE(w) << player->readStderr();
    const auto found = alignments(player->readStderr());
    // The start, the start's seek, and one more each time the sound fell behind and was placed
    // again.
    ASSERT_GE(found.size(), 2u) << player->readStderr();
    // Each click heard is set beside the moment the clock, as last aligned before it, reaches
    // that click's music time.
    std::vector<double> offsets;
    std::string table;
    for (const double heard : onsets) {
        auto a = found.begin() + 1;
        for (auto it = a; it != found.end(); ++it) {
            if (it->monotonic <= heard) a = it;
        }
        const double music = a->demo + (heard - a->monotonic);
        const double click =
            firstClick + std::round((music - firstClick) / clickEvery) * clickEvery;
        if (click <= 1.0) continue;  // before the start
        const double shown = a->monotonic + (click - a->demo);
        offsets.push_back((shown - heard) * 1000.0);
        char row[96];
        std::snprintf(row, sizeof row, "click at %.1f s: picture %+.1f ms from the sound\n", click,
                      offsets.back());
        table += row;
    }
    table += std::to_string(found.size() - 2) + " times placed again\n";
    std::printf("%s", table.c_str());
    ASSERT_GE(offsets.size(), 5u) << table;
    // A machine too busy to feed the sound in time runs its queue dry, and the next check
    // places the sound again: a click heard in between may be late, most are not.
    std::vector<double> sizes;
    for (const double ms : offsets) sizes.push_back(std::abs(ms));
    std::sort(sizes.begin(), sizes.end());
    EXPECT_LE(sizes[sizes.size() / 2], 10.0) << table << player->readStderr();
    EXPECT_LE(std::abs(offsets[0]), 10.0) << table;
    finish(*w);
}
