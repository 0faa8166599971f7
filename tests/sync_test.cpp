// The player heard through a sound server of the test's own (null sinks of PulseAudio or of
// PipeWire's pulse server): the latency it counts is what the server reports for its stream,
// and the picture meets the sound, whether the sink renders ahead, the stream moves to another
// sink or the server is killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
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
using test::SinkPace;
using test::SoundServer;

namespace {

// The music: silence with a sharp click (4 ms of a 2 kHz square wave) every 1.5 s from 1 s on.
constexpr double firstClick = 1.0;
constexpr double clickEvery = 1.5;
constexpr double musicSeconds = 14.0;
// How far apart a click heard and its picture may be, once the sound has settled.
constexpr double withinMs = 10.0;

float clicks(double t) {
    if (t < firstClick) return 0.0f;
    if (std::fmod(t - firstClick, clickEvery) >= 0.004) return 0.0f;
    return std::fmod(t * 2000.0, 1.0) < 0.5 ? 0.8f : -0.8f;
}

// What --verbose says at an alignment: why, the latency counted, and the clock against the
// monotonic clock.
struct Alignment {
    std::string reason;
    double latencyMs = 0.0;
    double demo = 0.0;
    double monotonic = 0.0;
};

std::vector<Alignment> alignments(const std::string& err) {
    static const std::regex line(
        R"(quorvane: sound aligned \(([^)]*)\): ([0-9.]+) ms of output latency counted, )"
        R"([^\n]*the clock reads (-?[0-9.]+) s at ([0-9.]+) s monotonic)");
    std::vector<Alignment> found;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
         ++it) {
        found.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return found;
}

std::size_t countOf(const std::vector<Alignment>& found, const std::string& reason) {
    return static_cast<std::size_t>(std::count_if(
        found.begin(), found.end(), [&](const Alignment& a) { return a.reason == reason; }));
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

// A click heard, and where the picture was for it: picture less sound, in ms.
struct Click {
    double heard = 0.0;  // monotonic
    double ms = 0.0;
};

// Each click heard set beside the moment the clock, as last aligned before it, reaches that
// click's music time, for the clicks heard from `from` (monotonic) on. `table` gets every
// click, those before `from` marked.
std::vector<Click> pictureLessSound(const std::vector<double>& onsets,
                                    const std::vector<Alignment>& found, double from,
                                    std::string& table) {
    std::vector<Click> clicksHeard;
    for (const double heard : onsets) {
        const Alignment* a = nullptr;
        for (const Alignment& it : found) {
            if (it.monotonic <= heard) a = &it;
        }
        if (!a) continue;  // before the player played
        const double music = a->demo + (heard - a->monotonic);
        const double click =
            firstClick + std::round((music - firstClick) / clickEvery) * clickEvery;
        if (click <= 1.0) continue;  // before the start
        const double shown = a->monotonic + (click - a->demo);
        const double ms = (shown - heard) * 1000.0;
        char row[128];
        std::snprintf(row, sizeof row, "click at %4.1f s, heard at %.3f: picture %+7.1f ms%s\n",
                      click, heard, ms, heard < from ? " (not yet counted)" : "");
        table += row;
        if (heard >= from) clicksHeard.push_back({heard, ms});
    }
    return clicksHeard;
}

// Every click within `withinMs`, but for one where a machine too busy to feed the sound let
// its queue run dry: the player then aligns again for the drift, within `checkWithin`.
void expectInStep(const std::vector<Click>& clicksHeard, const std::vector<Alignment>& found,
                  const std::string& table) {
    constexpr double checkWithin = 0.6;
    int late = 0;
    for (const Click& c : clicksHeard) {
        if (std::abs(c.ms) <= withinMs) continue;
        ++late;
        const bool mended = std::any_of(found.begin(), found.end(), [&](const Alignment& a) {
            return a.reason.rfind("sound ", 0) == 0 && a.monotonic > c.heard - 0.1 &&
                   a.monotonic < c.heard + checkWithin;
        });
        EXPECT_TRUE(mended) << "a click " << c.ms << " ms off, not mended\n" << table;
    }
    EXPECT_LE(late, 1) << table;
}

std::string alignmentTable(const std::vector<Alignment>& found) {
    std::string table;
    for (const Alignment& a : found) {
        char row[160];
        std::snprintf(row, sizeof row, "aligned at %.3f (%s): clock %.3f s, latency %.1f ms\n",
                      a.monotonic, a.reason.c_str(), a.demo, a.latencyMs);
        table += row;
    }
    return table;
}

struct ServerCase {
    const char* name;
    SoundServer server;
    SinkPace pace;
};

// gtest's own names for the cases, and the names ctest shows.
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class SyncTest : public ::testing::Test {
  protected:
    void serve(SoundServer server, SinkPace pace) {
        pulse = std::make_unique<test::PulseSession>(server, pace);
        ASSERT_TRUE(pulse->ok()) << pulse->error();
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
            std::vector<std::string>{x.displayEnv(), "NO_AT_BRIDGE=1", pulse->clientEnv(),
                                     "SDL_AUDIODRIVER="},
            scratch.path());
        return test::waitForWindow(x, 320, 240, 120s);
    }

    // Waits until --verbose has told of alignments that `enough` accepts.
    std::vector<Alignment> waitForAlignments(
        const std::function<bool(const std::vector<Alignment>&)>& enough) {
        for (int i = 0; i < 400; ++i) {
            auto found = alignments(player->readStderr());
            if (enough(found)) return found;
            std::this_thread::sleep_for(50ms);
        }
        return alignments(player->readStderr());
    }
    std::vector<Alignment> waitForAlignments(std::size_t count) {
        return waitForAlignments([&](const auto& found) { return found.size() >= count; });
    }
    std::vector<Alignment> waitForReason(const std::string& reason, std::size_t count = 1) {
        return waitForAlignments(
            [&](const auto& found) { return countOf(found, reason) >= count; });
    }

    void finish(const test::WindowInfo& w) {
        test::pressOn(x, w, "Escape");
        EXPECT_EQ(player->wait(60), 0) << player->readStderr();
    }

    std::unique_ptr<test::PulseSession> pulse;
    test::XSession x{640, 480};
    test::TempFolder scratch{"sync"};
    std::unique_ptr<test::BackgroundProcess> player;
};

class SyncOnServer : public SyncTest, public ::testing::WithParamInterface<ServerCase> {
  protected:
    void SetUp() override { serve(GetParam().server, GetParam().pace); }
};

const ServerCase everyServer[] = {
    {"PulseAudioAtDevicePace", SoundServer::pulseaudio, SinkPace::device},
    {"PulseAudioRenderingAhead", SoundServer::pulseaudio, SinkPace::ahead},
    {"PipeWire", SoundServer::pipewire, SinkPace::device},
};

}  // namespace

TEST_F(SyncTest, TheLatencyCountedIsWhatTheServerShowsForTheStream) {
    serve(SoundServer::pulseaudio, SinkPace::device);
    const auto w = start({"--start", "4"});
    ASSERT_TRUE(w) << player->readStderr();
    // The start, the start's seek and its settled latency.
    ASSERT_EQ(countOf(waitForReason("latency settled"), "seek"), 1u) << player->readStderr();
    // Both figures move with where the queue is between two requests, over about 20 ms, so
    // each side is the mean of many: pactl's, and the player's at a seek back and forth (each
    // seek aligns the clock again, counting it anew). With 16 and 48 of them the means are
    // within about 2 ms of what they estimate.
    std::vector<double> shown;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (const auto ms = pactlLatencyMs(*pulse)) shown.push_back(*ms);
            std::this_thread::sleep_for(90ms);
        }
        const std::size_t before = countOf(alignments(player->readStderr()), "seek");
        test::pressOn(x, *w, i % 2 == 0 ? "Right" : "Left");
        ASSERT_GT(countOf(waitForReason("seek", before + 1), "seek"), before)
            << player->readStderr();
    }
    ASSERT_GE(shown.size(), 24u);
    std::vector<double> seeks;
    for (const Alignment& a : alignments(player->readStderr())) {
        if (a.reason == "seek") seeks.push_back(a.latencyMs);
    }
    seeks.erase(seeks.begin());  // the start's
    const double counted = std::accumulate(seeks.begin(), seeks.end(), 0.0) / seeks.size();
    const double pactl = std::accumulate(shown.begin(), shown.end(), 0.0) / shown.size();
    std::string readings = "pactl (ms):";
    auto add = [&readings](double ms) {
        char figure[16];
        std::snprintf(figure, sizeof figure, " %.1f", ms);
        readings += figure;
    };
    for (const double ms : shown) add(ms);
    readings += "\ncounted (ms):";
    for (const double ms : seeks) add(ms);
    std::printf("%s\n", readings.c_str());
    EXPECT_NEAR(counted, pactl, 6.0) << readings << "\n" << player->readStderr();
    EXPECT_NE(player->readStderr().find("reported by pulseaudio"), std::string::npos)
        << player->readStderr();
    finish(*w);
}

TEST_P(SyncOnServer, ThePictureMeetsTheSound) {
    // The recording starts first and runs while the player starts and plays from 1 s.
    std::vector<double> onsets;
    std::thread recorder([&] { onsets = pulse->recordOnsets(musicSeconds + 6.0, 0.3, 0.5); });
    const auto w = start({"--start", "1"});
    recorder.join();
    ASSERT_TRUE(w) << player->readStderr();
    const auto found = alignments(player->readStderr());
    ASSERT_GE(countOf(found, "start"), 1u) << player->readStderr();
    ASSERT_GE(countOf(found, "latency settled"), 1u) << player->readStderr();
    // From 2 s after the start on, every click is seen as it is heard.
    std::string table;
    const auto offsets = pictureLessSound(onsets, found, found.front().monotonic + 2.0, table);
    table += alignmentTable(found);
    std::printf("%s", table.c_str());
    ASSERT_GE(offsets.size(), 5u) << table << player->readStderr();
    expectInStep(offsets, found, table);
    finish(*w);
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncOnServer, ::testing::ValuesIn(everyServer),
                         caseName<ServerCase>);

// A stream moved to another sink, as a desktop does when headphones are plugged in: the new
// sink was idle, and PulseAudio's renders ahead.
class SyncAfterAMove : public SyncOnServer {};

TEST_P(SyncAfterAMove, ThePictureMeetsTheSoundOnTheOtherSink) {
    ASSERT_TRUE(pulse->addSink("other", SinkPace::ahead)) << pulse->error();
    std::vector<double> before, after;
    std::thread first([&] { before = pulse->recordOnsets(musicSeconds + 6.0, 0.3, 0.5); });
    std::thread second([&] { after = pulse->recordOnsets(musicSeconds + 6.0, 0.3, 0.5, "other"); });
    const auto w = start({"--start", "1"});
    if (w) {
        ASSERT_TRUE(test::waitForTitleTime(x, *w, [](double t) { return t >= 5.0; }));
    }
    const double movedAt = test::monotonicSeconds();
    const bool moved = pulse->moveStreams("other");
    first.join();
    second.join();
    ASSERT_TRUE(w) << player->readStderr();
    ASSERT_TRUE(moved) << pulse->pactl({"list", "sink-inputs"}).out;
    const auto found = alignments(player->readStderr());
    std::string table;
    const auto offsets = pictureLessSound(after, found, movedAt + 1.0, table);
    table += alignmentTable(found);
    std::printf("moved at %.3f\n%s", movedAt, table.c_str());
    // Aligned again within half a second, for the move.
    const auto again = std::find_if(found.begin(), found.end(), [&](const Alignment& a) {
        return a.monotonic > movedAt && a.reason != "latency settled";
    });
    ASSERT_NE(again, found.end()) << table << player->readStderr();
    EXPECT_LE(again->monotonic - movedAt, 0.5) << table;
    EXPECT_EQ(again->reason, "stream moved") << table;
    ASSERT_GE(offsets.size(), 4u) << table << player->readStderr();
    expectInStep(offsets, found, table);
    finish(*w);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SyncAfterAMove,
    ::testing::Values(ServerCase{"PulseAudio", SoundServer::pulseaudio, SinkPace::device},
                      ServerCase{"PipeWire", SoundServer::pipewire, SinkPace::device}),
    caseName<ServerCase>);

// The sound server killed mid-piece: the piece goes on, on the wall clock, and ends well. Or
// stopped, as one that hangs: the piece goes on all the same, and ends while it hangs.
struct LossCase {
    const char* name;
    SoundServer server;
    bool killed;
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class SyncWithoutTheServer : public SyncTest, public ::testing::WithParamInterface<LossCase> {
  protected:
    void SetUp() override { serve(GetParam().server, SinkPace::device); }
};

TEST_P(SyncWithoutTheServer, ThePiecePlaysOnAndEndsWell) {
    const auto w = start({"--start", "1"});
    ASSERT_TRUE(w) << player->readStderr();
    ASSERT_GE(countOf(waitForReason("latency settled"), "latency settled"), 1u)
        << player->readStderr();
    if (GetParam().killed) {
        pulse->kill();
        const auto found = waitForReason("sound server lost");
        ASSERT_EQ(countOf(found, "sound server lost"), 1u) << player->readStderr();
    } else {
        pulse->freeze(true);
    }
    // The title goes on: one reading, then a later one two seconds of the piece on.
    const auto then = test::waitForTitleTime(x, *w);
    ASSERT_TRUE(then) << player->readStderr();
    const auto later = test::waitForTitleTime(
        x, *w, [&](double t) { return t >= *then + 2.0; }, 20s);
    EXPECT_TRUE(later) << test::titleOf(x, *w) << "\n" << player->readStderr();
    test::pressOn(x, *w, "Escape");
    EXPECT_EQ(player->wait(60), 0) << player->readStderr();
    const std::string err = player->readStderr();
    const std::string lost = "quorvane: the sound server went away, playing on silently\n";
    if (GetParam().killed) {
        EXPECT_NE(err.find(lost), std::string::npos) << err;
        EXPECT_EQ(err.find(lost), err.rfind(lost)) << err;
    } else {
        EXPECT_EQ(err.find(lost), std::string::npos) << err;
        pulse->freeze(false);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SyncWithoutTheServer,
    ::testing::Values(LossCase{"PulseAudioKilled", SoundServer::pulseaudio, true},
                      LossCase{"PipeWireKilled", SoundServer::pipewire, true},
                      LossCase{"PulseAudioHanging", SoundServer::pulseaudio, false}),
    caseName<LossCase>);
