#pragma once

// What the player's policy needs from a front end, faked for tests without a window: a tick
// counter moved by hand, a music stream that plays on those ticks, and a stage that records
// what the player asks of it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/MusicClock.h"
#include "player/Player.h"
#include "timeline/TimelineEntry.h"

namespace quorvane::test {

// One tick is a millisecond; tests move time by hand.
inline std::int64_t fakeNow = 0;
inline std::int64_t fakeCounter() { return fakeNow; }
inline std::int64_t fakeFrequency() { return 1000; }
inline void advance(double seconds) {
    fakeNow += static_cast<std::int64_t>(seconds * 1000.0 + 0.5);
}
inline constexpr TickSource fakeTicks{&fakeCounter, &fakeFrequency};

// A music stream that plays on the fake ticks, heard `latency` seconds after it is played from
// a position.
class FakeMusic final : public MusicOutput {
  public:
    explicit FakeMusic(double latency_ = 0.0) : latency(latency_) {}
    void setPosition(double seconds) override {
        at = seconds;
        since = fakeNow;
    }
    void play() override {
        if (!playing) since = fakeNow;
        playing = true;
    }
    void pause() override {
        at = position();
        playing = false;
    }
    double position() const override {
        const double heard =
            playing ? at + static_cast<double>(fakeNow - since) / 1000.0 - latency : at;
        return heard < lasts ? heard : lasts;
    }
    // The output loses `seconds` of what it should have played, as a queue run dry does: from
    // here on everything is heard that much later.
    void fallBehind(double seconds) { since += static_cast<std::int64_t>(seconds * 1000.0 + 0.5); }
    double length() const override { return lasts; }
    OutputChange takeChange() override { return std::exchange(change, OutputChange::none); }
    double lasts = 1e9;  // the music's length, in seconds
    bool playing = false;
    // The latency as reported now: a change moves what is heard at once.
    double latency;
    // Told at the next takeChange().
    OutputChange change = OutputChange::none;

  private:
    double at = 0.0;
    std::int64_t since = 0;
};

// Records what the player asks of its front end. Every seek is at the player's seek rate. Given
// a script, the rows drawn are its rows active at the last seek or frame (rowsAt), higher layers
// first; without one they stay as a test sets them.
class FakeStage final : public Stage {
  public:
    FakeStage() = default;
    explicit FakeStage(std::vector<TimelineEntry> rowsOf) : script(std::move(rowsOf)) {}

    void seekPiece(double t, double fps) override {
        seeks.push_back(t);
        EXPECT_EQ(fps, 60.0);
        rowsAt(t);
    }
    const std::vector<std::int32_t>& activeRows() const override { return rows; }
    void setTitle(const char* text) override { titles.emplace_back(text); }
    void toggleFullscreen() override { ++fullscreens; }
    void setVolume(double gain) override { volumes.push_back(gain); }
    void close() override { ++closes; }

    void rowsAt(double t) {
        if (script.empty()) return;
        rows.clear();
        for (int layer = 3; layer >= 0; --layer) {
            for (std::size_t i = 0; i < script.size(); ++i) {
                const TimelineEntry& r = script[i];
                if (r.layer == layer && r.start <= t && t < r.end) {
                    rows.push_back(static_cast<std::int32_t>(i));
                }
            }
        }
    }

    std::vector<double> seeks;
    std::vector<std::string> titles;
    std::vector<std::int32_t> rows;
    std::vector<double> volumes;  // every level the player set
    int fullscreens = 0;
    int closes = 0;

  private:
    std::vector<TimelineEntry> script;
};

}  // namespace quorvane::test
