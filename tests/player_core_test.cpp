// The player's policy without a window: a fake tick counter, a fake music output and a small
// script, driven through the same action table the front ends use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "piece/DemoScript.h"
#include "player/MediaRemote.h"
#include "player/Player.h"
#include "support/FakePlayer.h"

namespace quorvane {
namespace {

using namespace test;

// Rows start at 0, 2, 5 (twice) and 9.
const TimelineEntry smallScript[] = {
    {EffectType{0}, 0, 0, nullptr, 0, 0.0, 4.0, 0, 1, 1},
    {EffectType{1}, 0, 0, nullptr, 0, 2.0, 6.0, 0, 1, 0},
    {EffectType{2}, 0, 0, nullptr, 0, 5.0, 9.0, 0, 1, 3},
    {EffectType{3}, 0, 0, nullptr, 0, 5.0, 7.0, 0, 1, 2},
    {EffectType{4}, 0, 0, nullptr, 0, 9.0, 12.0, 0, 1, 0},
};

struct Rig {
    FakeMusic music;
    MusicClock clock{music, fakeTicks};
    FakeStage stage{{std::begin(smallScript), std::end(smallScript)}};
    Player player{clock, stage, SceneList(smallScript), "q u o r v a n e"};

    // Plays from 0 and lets `t` seconds pass.
    explicit Rig(double t) {
        clock.startPlayback(0.0);
        advance(t);
    }
    // One frame as a front end draws it; the time it was drawn at.
    std::optional<double> frame() {
        if (!player.wantsFrame()) return std::nullopt;
        const double t = player.beginFrame();
        stage.rowsAt(t);
        player.frameShown(t);
        return t;
    }
    bool press(std::string_view key, bool alt = false) {
        const auto action = actionForKey(key, alt);
        if (action) player.perform(*action);
        return action.has_value();
    }
};

TEST(PlayerCore, KeysSeekAndFollowTheSceneRules) {
    const struct {
        double at;
        std::string_view key;
        double expected;
    } cases[] = {
        {3.0, "ArrowRight", 8.0},
        {3.0, "ArrowLeft", 0.0},             // not before the start
        {140.0, "ArrowRight", demoEndTime},  // nor past the end
        {7.0, "Home", 0.0},
        {6.5, "PageUp", 5.0},    // inside a scene: its own start
        {5.5, "PageUp", 2.0},    // within a second of a start: the one before
        {0.5, "PageUp", 0.0},    // nothing before
        {2.0, "PageDown", 5.0},  // at a start: the next one
        {4.0, "PageDown", 5.0},
        {9.5, "PageDown", 9.5},  // nothing after: a seek where it is
    };
    for (const auto& c : cases) {
        Rig rig(c.at);
        ASSERT_TRUE(rig.press(c.key));
        ASSERT_EQ(rig.stage.seeks.size(), 1u) << c.at;
        EXPECT_DOUBLE_EQ(rig.stage.seeks[0], c.expected) << c.at;
        EXPECT_NEAR(rig.player.demoTime(), c.expected, 1e-9) << c.at;
        EXPECT_NEAR(rig.music.position(), c.expected, 1e-9) << c.at;
        advance(0.25);  // music and clock go on together from there
        EXPECT_NEAR(rig.player.demoTime(), c.expected + 0.25, 1e-9) << c.at;
        EXPECT_NEAR(rig.music.position(), c.expected + 0.25, 1e-9) << c.at;
    }
}

TEST(PlayerCore, PauseHoldsThePictureAndSeeksStayPaused) {
    Rig rig(3.0);
    ASSERT_TRUE(rig.frame());
    ASSERT_TRUE(rig.press("Space"));
    EXPECT_TRUE(rig.player.isPaused());
    EXPECT_FALSE(rig.music.playing);
    // The paused picture is drawn once more at its own moment (put back there first), then
    // nothing until something changes.
    ASSERT_EQ(rig.frame(), 3.0);
    EXPECT_EQ(rig.stage.seeks, (std::vector<double>{3.0}));
    advance(10.0);
    EXPECT_FALSE(rig.frame());
    EXPECT_EQ(rig.player.demoTime(), 3.0);

    rig.player.invalidate();  // resized: the same picture again
    EXPECT_EQ(rig.frame(), 3.0);

    ASSERT_TRUE(rig.press("ArrowRight"));  // still paused, at the new moment
    EXPECT_TRUE(rig.player.isPaused());
    EXPECT_EQ(rig.frame(), 8.0);
    EXPECT_FALSE(rig.frame());

    ASSERT_TRUE(rig.press("Space"));
    EXPECT_FALSE(rig.player.isPaused());
    EXPECT_TRUE(rig.music.playing);
    advance(0.5);
    EXPECT_NEAR(rig.player.demoTime(), 8.5, 1e-9);
    EXPECT_NEAR(rig.music.position(), 8.5, 1e-9);
    EXPECT_TRUE(rig.frame());
    EXPECT_TRUE(rig.frame());  // playing: every idle step draws
}

TEST(PlayerCore, TheClockFollowsWhatIsHeardShiftedByTheAudioDelay) {
    enum class Way { start, seek, resume };
    const struct {
        double latency, delay;
        Way way;
        double target;
        double first;  // the picture's time right after
    } cases[] = {
        {0.0, 0.0, Way::start, 0.0, 0.0},
        {0.040, 0.0, Way::start, 0.0, 0.0},    // held at 0 until the sound is heard
        {0.040, 0.0, Way::seek, 8.0, 8.0},     // held at the target
        {0.040, 0.0, Way::resume, 5.0, 5.0},   // held where it was paused
        {0.040, -0.2, Way::seek, 8.0, 8.0},    // sound earlier: held longer
        {0.040, 0.1, Way::seek, 8.0, 8.06},    // sound later: the picture runs ahead
        {0.250, 0.0, Way::start, 30.0, 30.0},  // a slow output
        {0.040, 0.5, Way::start, 141.0, 141.46},
    };
    for (const auto& c : cases) {
        FakeMusic music(c.latency);
        MusicClock clock(music, fakeTicks);
        clock.setAudioDelay(c.delay);
        if (c.way == Way::start) {
            clock.startPlayback(c.target);
        } else {
            clock.startPlayback(1.0);
            advance(1.0);
            if (c.way == Way::seek) {
                clock.seek(c.target);
            } else {
                clock.pause();
                clock.seek(c.target);
                advance(3.0);
                clock.resume();
            }
        }
        const std::string row = std::to_string(c.latency) + " " + std::to_string(c.delay) + " " +
                                std::to_string(c.target);
        EXPECT_NEAR(clock.demoTime(), c.first, 1e-9) << row;
        // Once the sound of the target is heard the picture keeps the delay to it, frame
        // after frame.
        for (const double step : {c.latency, 0.3, 1.0}) {
            advance(step);
            EXPECT_NEAR(clock.demoTime(), std::max(c.target, music.position() + c.delay), 1e-9)
                << row << " after " << step;
        }
        EXPECT_NEAR(clock.demoTime() - music.position(), c.delay, 1e-9) << row;
    }
}

// A front end's frames at 60 a second, each keeping the clock in step, for `seconds`: the
// picture never goes back meanwhile. The times drawn.
std::vector<double> playFrames(MusicClock& clock, double seconds) {
    std::vector<double> shown;
    const std::int64_t from = fakeNow;
    for (int i = 1; i <= static_cast<int>(seconds * 60.0 + 0.5); ++i) {
        fakeNow = from + std::llround(i * 1000.0 / 60.0);
        clock.keepInStep();
        shown.push_back(clock.demoTime());
        if (shown.size() > 1) {
            EXPECT_GE(shown.back(), shown[shown.size() - 2]);
        }
    }
    return shown;
}

// The clock's alignments, in the words --verbose uses.
struct AlignmentLog {
    explicit AlignmentLog(MusicClock& clock) {
        clock.setAlignedListener(
            [this](const Alignment& a) { reasons.push_back(alignmentReason(a)); });
    }
    std::vector<std::string> reasons;
};

TEST(PlayerCore, TheFirstLatencyIsAlignedAgainOnceItSettles) {
    const struct {
        const char* name;
        std::vector<double> latencies;  // as reported, one every 0.1 s from the start
        double settledBy;               // seconds after the start
    } cases[] = {
        {"steady", {0.040}, 0.35},
        // A sink that rendered ahead, then lowers its latency for the stream.
        {"lowered", {1.8, 1.8, 0.9, 0.3, 0.015}, 0.75},
        // A figure that never settles: aligned on the mean after a while all the same.
        {"restless", {0.040, 0.070}, MusicClock::settleLongest + 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMusic music(c.latencies[0]);
        MusicClock clock(music, fakeTicks);
        AlignmentLog log(clock);
        clock.startPlayback(10.0);
        EXPECT_EQ(log.reasons, (std::vector<std::string>{"start"}));
        std::size_t at = 0;
        double settledAt = -1.0;
        for (int frame = 1; frame <= 300 && settledAt < 0.0; ++frame) {
            // The restless figure goes back and forth; the others stay on their last.
            at = c.latencies.size() == 2 ? (frame / 6) % 2
                                         : std::min<std::size_t>(frame / 6, c.latencies.size() - 1);
            music.latency = c.latencies[at];
            playFrames(clock, 1.0 / 60.0);
            if (log.reasons.size() > 1) settledAt = frame / 60.0;
        }
        ASSERT_EQ(log.reasons, (std::vector<std::string>{"start", "latency settled"}));
        EXPECT_LE(settledAt, c.settledBy);
        if (c.latencies.size() != 2) {
            EXPECT_NEAR(clock.demoClock().readTime() - music.position(), 0.0, 0.002);
        }
    }
}

TEST(PlayerCore, ThePictureFollowsSoundThatDriftsEitherWay) {
    const struct {
        const char* name;
        double drift;  // the heard position moves by this much: ahead when positive
        const char* aligned;
    } cases[] = {
        {"a sink lowers its latency", 0.100, "sound 100.0 ms ahead"},
        {"a queue runs dry", -0.100, "sound 100.0 ms behind"},
        {"a little ahead", 0.015, nullptr},
        {"a little behind", -0.015, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMusic music(0.040);
        MusicClock clock(music, fakeTicks);
        AlignmentLog log(clock);
        clock.startPlayback(10.0);
        playFrames(clock, 1.0);
        ASSERT_EQ(log.reasons.size(), 2u);  // the start and its settled latency
        music.latency -= c.drift;
        const double before = clock.demoTime();
        const auto shown = playFrames(clock, 0.6);
        std::vector<std::string> expected{"start", "latency settled"};
        if (c.aligned) expected.push_back(c.aligned);
        EXPECT_EQ(log.reasons, expected);
        // Aligned within half a second; the music never placed again.
        const double apart = clock.demoClock().readTime() - music.position();
        EXPECT_NEAR(apart, c.aligned ? 0.0 : -c.drift, 0.0011);  // a tick
        if (c.aligned && c.drift < 0.0) {
            // The picture held where it was until the sound got there, never going back.
            EXPECT_GE(shown.front(), before);
            EXPECT_LT(shown.back() - before, 0.6 + c.drift + 1e-9 + 1.0 / 60.0);
        }
    }
}

TEST(PlayerCore, AMovedStreamIsAlignedAtOnceAndALostOneRunsOnTheWallClock) {
    FakeMusic music(0.040);
    MusicClock clock(music, fakeTicks);
    AlignmentLog log(clock);
    clock.startPlayback(10.0);
    playFrames(clock, 1.0);

    // Moved to a device 150 ms slower: the picture holds for that, at once, then settles.
    music.latency = 0.190;
    music.change = OutputChange::moved;
    playFrames(clock, 1.0 / 60.0);
    EXPECT_EQ(log.reasons.back(), "stream moved");
    EXPECT_NEAR(clock.demoClock().readTime() - music.position(), 0.0, 0.0011);
    playFrames(clock, 0.5);
    EXPECT_EQ(log.reasons.back(), "latency settled");

    // The server gone: the piece goes on from the moment shown, on the wall clock.
    music.change = OutputChange::lost;
    music.latency = 0.0;
    const double shown = clock.demoTime();
    playFrames(clock, 1.0 / 60.0);
    EXPECT_EQ(log.reasons.back(), "sound server lost");
    EXPECT_NEAR(clock.demoTime(), shown + 1.0 / 60.0, 0.002);
    const std::size_t count = log.reasons.size();
    playFrames(clock, 2.0);
    EXPECT_NEAR(clock.demoTime(), shown + 2.0 + 1.0 / 60.0, 0.002);
    EXPECT_NEAR(music.position(), clock.demoTime(), 0.002);
    EXPECT_EQ(log.reasons.size(), count);  // nothing more to align with
}

TEST(PlayerCore, NothingIsAlignedPastTheMusicsEndOrWhilePaused) {
    FakeMusic music(0.040);
    MusicClock clock(music, fakeTicks);
    AlignmentLog log(clock);
    clock.startPlayback(10.0);
    playFrames(clock, 1.0);
    // Past the music's end nothing is heard: the picture runs on to the piece's end.
    music.lasts = clock.demoTime() + 0.2;
    const double before = clock.demoTime();
    playFrames(clock, 1.2);
    EXPECT_NEAR(clock.demoTime(), before + 1.2, 0.002);
    clock.seek(music.lasts + 0.5);  // a seek past it is not held back by silence
    advance(0.2);
    EXPECT_NEAR(clock.demoTime(), music.lasts + 0.7, 1e-9);
    EXPECT_EQ(log.reasons.size(), 3u);  // the start, its settled figure, the seek

    music.lasts = 1e9;
    clock.seek(20.0);
    clock.pause();  // a paused piece is never aligned
    music.latency = 1.0;
    music.change = OutputChange::moved;
    playFrames(clock, 1.0);
    EXPECT_TRUE(clock.isPaused());
    EXPECT_EQ(clock.demoTime(), 20.0);
    EXPECT_EQ(log.reasons.back(), "seek");
}

TEST(PlayerCore, TheEndClosesOnceTheFrameIsDrawnButNotWhilePaused) {
    Rig rig(demoEndTime - 0.01);
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.stage.closes, 0);
    advance(0.02);
    const auto last = rig.frame();
    ASSERT_TRUE(last);
    EXPECT_GE(*last, demoEndTime);
    EXPECT_EQ(rig.stage.closes, 1);

    Rig paused(10.0);
    paused.player.seekTo(demoEndTime);
    ASSERT_TRUE(paused.press("Space"));
    paused.player.seekTo(demoEndTime);
    EXPECT_TRUE(paused.frame());
    EXPECT_EQ(paused.stage.closes, 0);
}

TEST(PlayerCore, TitleTellsTimeAndRowsOncePausedOrSought) {
    Rig rig(3.0);
    rig.frame();
    EXPECT_TRUE(rig.stage.titles.empty());  // the plain title while the piece simply plays

    ASSERT_TRUE(rig.press("Space"));
    rig.frame();
    ASSERT_EQ(rig.stage.titles.size(), 1u);
    EXPECT_EQ(rig.stage.titles.back(), "q u o r v a n e  3.0 s  rows 0 1");
    rig.player.invalidate();
    rig.frame();
    EXPECT_EQ(rig.stage.titles.size(), 1u);  // unchanged: not set again

    rig.player.seekTo(5.25);
    rig.frame();
    EXPECT_EQ(rig.stage.titles.back(), "q u o r v a n e  5.2 s  rows 2 3 1");
    rig.player.seekTo(20.0);
    rig.frame();
    EXPECT_EQ(rig.stage.titles.back(), "q u o r v a n e  20.0 s  rows none");
}

TEST(PlayerCore, TheActionTable) {
    const struct {
        std::string_view key;
        bool alt;
        std::optional<Action> action;
    } cases[] = {
        {"Escape", false, Action::Exit},
        {"Space", false, Action::TogglePause},
        {"Space", true, Action::TogglePause},
        {"F11", false, Action::ToggleFullscreen},
        {"Enter", true, Action::ToggleFullscreen},
        {"Enter", false, std::nullopt},
        {"Home", false, Action::Home},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actionForKey(c.key, c.alt), c.action) << c.key << c.alt;
    }
    Rig rig(1.0);
    rig.press("F11");
    rig.press("Enter", true);
    rig.press("Escape");
    EXPECT_EQ(rig.stage.fullscreens, 2);
    EXPECT_EQ(rig.stage.closes, 1);
    EXPECT_TRUE(rig.stage.seeks.empty());
}

TEST(PlayerCore, VolumeMovesInWholeStepsAndMuteKeepsTheLevel) {
    const struct {
        std::vector<const char*> keys;
        double volume;
        bool muted;
        double heard;  // what the stage was told last
    } cases[] = {
        {{"ArrowDown"}, 0.9, false, 0.9},
        {{"ArrowUp"}, 1.0, false, 1.0},  // never above full
        {{"ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown",
          "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown"},
         0.0,
         false,
         0.0},  // ten steps down is silent, and no further
        {{"KeyM"}, 1.0, true, 0.0},
        {{"ArrowDown", "KeyM", "KeyM"}, 0.9, false, 0.9},
        {{"KeyM", "ArrowDown"}, 0.9, false, 0.9},  // a volume key is heard again
    };
    for (const auto& c : cases) {
        Rig rig(1.0);
        for (const char* key : c.keys) ASSERT_TRUE(rig.press(key)) << key;
        EXPECT_NEAR(rig.player.getVolume(), c.volume, 1e-12);
        EXPECT_EQ(rig.player.isMuted(), c.muted);
        ASSERT_FALSE(rig.stage.volumes.empty());
        EXPECT_NEAR(rig.stage.volumes.back(), c.heard, 1e-12);
    }
}

TEST(PlayerCore, ALoopGoesOnFromZeroWhereTheEndWouldClose) {
    for (const bool loop : {false, true}) {
        Rig rig(141.0);
        if (loop) {
            ASSERT_TRUE(rig.press("KeyL"));
        }
        EXPECT_EQ(rig.player.loops(), loop);
        advance(1.0);
        const auto t = rig.frame();
        ASSERT_TRUE(t);
        EXPECT_EQ(rig.stage.closes, loop ? 0 : 1);
        if (!loop) continue;
        // The very frame a run from 0 starts with, the music there too.
        EXPECT_EQ(*t, 0.0);
        EXPECT_EQ(rig.stage.seeks, (std::vector<double>{0.0}));
        EXPECT_NEAR(rig.music.position(), 0.0, 1e-9);
        advance(0.5);
        EXPECT_NEAR(*rig.frame(), 0.5, 1e-9);
    }
}

TEST(PlayerCore, MediaRequestsBecomeThePlayersOperations) {
    using enum MediaAction;
    const auto playing = PlaybackState::Playing, paused = PlaybackState::Paused;
    const struct {
        const char* name;
        double at;
        bool paused;
        MediaRequest request;
        double time;
        PlaybackState state;
    } cases[] = {
        {"play, paused", 3.0, true, {Play}, 3.0, playing},
        {"play, playing", 3.0, false, {Play}, 3.0, playing},
        {"pause, playing", 3.0, false, {Pause}, 3.0, paused},
        {"pause, paused", 3.0, true, {Pause}, 3.0, paused},
        {"play-pause", 3.0, false, {PlayPause}, 3.0, paused},
        {"stop", 3.0, false, {Stop}, 0.0, PlaybackState::Stopped},
        {"next", 3.0, true, {NextTrack}, 5.0, paused},
        {"previous", 6.5, true, {PreviousTrack}, 5.0, paused},
        {"seek on", 3.0, true, {SeekBy, 2.5}, 5.5, paused},
        {"seek back past 0", 3.0, true, {SeekBy, -10.0}, 0.0, paused},
        {"seek past the end: the next scene", 3.0, true, {SeekBy, 200.0}, 5.0, paused},
        {"seek to", 3.0, true, {SeekTo, 7.25}, 7.25, paused},
        {"seek to before 0: nothing", 3.0, true, {SeekTo, -1.0}, 3.0, paused},
        {"seek to past the end: nothing", 3.0, true, {SeekTo, 150.0}, 3.0, paused},
    };
    for (const auto& c : cases) {
        Rig rig(c.at);
        if (c.paused) rig.player.togglePause();
        MediaRemote remote(rig.player);
        remote.perform(c.request);
        const MediaStatus status = remote.status();
        EXPECT_NEAR(rig.player.demoTime(), c.time, 1e-9) << c.name;
        EXPECT_NEAR(status.position, c.time, 1e-9) << c.name;
        EXPECT_EQ(status.playback, c.state) << c.name;
    }
}

TEST(PlayerCore, MediaStatusShowsWhatTheControlsShow) {
    Rig rig(0.0);
    MediaRemote remote(rig.player);
    MediaStatus s = remote.status();
    EXPECT_EQ(s.playback, PlaybackState::Playing);
    EXPECT_FALSE(s.canGoPrevious);  // at 0
    EXPECT_TRUE(s.canGoNext);
    EXPECT_EQ(s.volume, 1.0);
    EXPECT_FALSE(s.loop);

    // Stopped until it plays or moves again; every seek counts.
    remote.perform({MediaAction::Stop});
    s = remote.status();
    EXPECT_EQ(s.playback, PlaybackState::Stopped);
    const std::uint64_t seeks = s.seeks;
    remote.perform({MediaAction::SeekTo, 9.5});
    s = remote.status();
    EXPECT_EQ(s.playback, PlaybackState::Paused);
    EXPECT_EQ(s.seeks, seeks + 1);
    EXPECT_FALSE(s.canGoNext);  // past the last scene start
    EXPECT_TRUE(s.canGoPrevious);
    remote.perform({MediaAction::Stop});
    remote.perform({MediaAction::Play});
    EXPECT_EQ(remote.status().playback, PlaybackState::Playing);

    // Muted, the volume shows as silent; a volume asked for is heard again.
    ASSERT_TRUE(rig.press("ArrowDown"));
    ASSERT_TRUE(rig.press("KeyM"));
    EXPECT_EQ(remote.status().volume, 0.0);
    remote.perform({MediaAction::SetVolume, 0.5});
    EXPECT_FALSE(rig.player.isMuted());
    EXPECT_EQ(remote.status().volume, 0.5);
    EXPECT_NEAR(rig.stage.volumes.back(), 0.5, 1e-12);
    remote.perform({MediaAction::SetLoop, 1.0});
    EXPECT_TRUE(remote.status().loop);
    EXPECT_TRUE(rig.player.loops());
    // The loop's return to 0 is a jump the controls are told of.
    const std::uint64_t before = remote.status().seeks;
    advance(demoEndTime);
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(remote.status().seeks, before + 1);
    EXPECT_LT(remote.status().position, 1.0);
}

TEST(PlayerCore, AnyKeyClosesTheHelpAndDoesNothingElse) {
    for (const char* opener : {"F1", "Slash"}) {
        Rig rig(3.0);
        ASSERT_TRUE(rig.press(opener));
        EXPECT_TRUE(rig.player.helpShown());
        // Esc closes the help, not the piece; a key the table does not know does too.
        ASSERT_TRUE(rig.player.pressKey("Escape", false));
        EXPECT_FALSE(rig.player.helpShown());
        EXPECT_EQ(rig.stage.closes, 0);
        ASSERT_TRUE(rig.press(opener));
        EXPECT_TRUE(rig.player.pressKey("KeyQ", false));
        EXPECT_FALSE(rig.player.helpShown());
        EXPECT_FALSE(rig.player.pressKey("KeyQ", false));  // now it is nobody's
        EXPECT_FALSE(rig.player.isPaused());
    }
}

}  // namespace
}  // namespace quorvane
