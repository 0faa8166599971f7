// The pointer and touch controls and the study overlay's content, without a window: a fake
// clock, a fake music output and a recording stage, driven with the drawable's pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "piece/DemoScript.h"
#include "player/Controls.h"
#include "player/Overlay.h"
#include "player/Player.h"
#include "support/FakePlayer.h"

namespace quorvane {
namespace {

using namespace test;

// A 640 x 480 window: the band is 640 x 320 from row 80, the bar its bottom 48 rows.
struct Rig {
    // The order of these members matters: the clock is built on the music, the player on the clock
    // and the stage, and the controls on the player. Moving one above what it refers to would hand
    // over an object not yet constructed.
    FakeMusic music;
    MusicClock clock{music, fakeTicks};
    FakeStage stage;
    Player player{clock, stage, SceneList(demoScript), "q u o r v a n e"};
    Controls controls;

    explicit Rig(bool withExit = false, double cssPixel = 1.0) : controls(player, withExit) {
        // The piece plays from 10 s, the moment from which the wheel's seeks below are counted.
        clock.startPlayback(10.0);
        controls.setView(640, 480, cssPixel);
    }
    const BarLayout& bar() const { return controls.layout(); }
    double barY() const { return bar().bar.y + bar().bar.height / 2; }
    void click(double x, double y, double now) {
        // The motion comes first because it brings the bar up; a press at the bar's place while it
        // is hidden counts as a press on the picture. The 1 passed with the press is the click
        // count.
        controls.pointerMoved(x, y, now);
        controls.pointerPressed(x, y, 1, now);
        controls.pointerReleased(x, y, now);
    }
    void tap(double x, double y, double now) {
        controls.touchDown(x, y, now);
        controls.touchUp(x, y, now);
    }
};

double centreX(const Box& b) { return b.x + b.width / 2; }

TEST(PlayerControls, TheBarLiesAlongTheBottomOfTheBandWithTargetsAFingerCanHit) {
    for (const double cssPixel : {1.0, 2.5}) {
        // At 2.5 the view is 1600 x 1200, so the band has to start at 200 and a target must
        // measure at least 110 pixels each way.
        const BarLayout l = barLayout(640 * cssPixel, 480 * cssPixel, cssPixel, true);
        EXPECT_DOUBLE_EQ(l.band.y, 80 * cssPixel);
        EXPECT_DOUBLE_EQ(l.bar.y + l.bar.height, l.band.y + l.band.height);
        for (const Box& target : {l.playPause, l.seek, l.overlay, l.fullscreen, l.exit}) {
            EXPECT_GE(target.height, 44 * cssPixel);
            EXPECT_GE(target.width, 44 * cssPixel);
        }
        EXPECT_DOUBLE_EQ(l.timeAt(l.track.x), 0.0);
        EXPECT_DOUBLE_EQ(l.timeAt(l.track.x + l.track.width), demoEndTime);
        // xAt and timeAt must undo each other, since the tests below use xAt to find where to
        // press for a given time.
        EXPECT_DOUBLE_EQ(l.timeAt(l.xAt(63.0)), 63.0);
    }
    EXPECT_EQ(barLayout(640, 480, 1.0, false).exit.width, 0.0);
}

// A phone's notch and home indicator: no target lies in the edges they cover, in either
// orientation, and a band clear of them keeps its bar where it was.
TEST(PlayerControls, TheBarKeepsOutOfTheSafeAreaInsets) {
    struct Case {
        int width, height;
        double cssPixel;
        Insets safeArea;
    };
    // An iPhone 12 at 3 drawable pixels a CSS pixel: landscape (the notch on the left), then
    // upright (the notch on top, only the home indicator below).
    for (const Case c :
         {Case{2532, 1170, 3.0, {141, 0, 141, 63}}, Case{1170, 2532, 3.0, {0, 141, 0, 102}}}) {
        const BarLayout l = barLayout(c.width, c.height, c.cssPixel, true, c.safeArea);
        for (const Box& target :
             {l.playPause, l.mute, l.volume, l.time, l.seek, l.overlay, l.fullscreen, l.exit}) {
            if (target.width <= 0.0) continue;
            EXPECT_GE(target.x, c.safeArea.left);
            EXPECT_LE(target.x + target.width, c.width - c.safeArea.right);
            EXPECT_LE(target.y + target.height, c.height - c.safeArea.bottom);
            EXPECT_GE(target.y, l.band.y);
            EXPECT_GE(target.height, 44 * c.cssPixel);
        }
        EXPECT_GE(l.seek.width, 44 * c.cssPixel);
    }
    const BarLayout plain = barLayout(640, 480, 1.0, true);
    const BarLayout clear = barLayout(640, 480, 1.0, true, {10, 10, 10, 10});
    EXPECT_DOUBLE_EQ(clear.bar.y, plain.bar.y);
    EXPECT_DOUBLE_EQ(clear.playPause.x, 10.0);
    EXPECT_DOUBLE_EQ(clear.exit.x + clear.exit.width, 630.0);
}

TEST(PlayerControls, ClicksWheelAndTheSeekBar) {
    {
        // Each block has a Rig of its own, so a pause, a seek or a count from one case cannot
        // reach the next.
        Rig rig;
        rig.click(320, 200, 0.0);  // the picture: pause
        EXPECT_TRUE(rig.player.isPaused());
        rig.click(320, 200, 1.0);
        EXPECT_FALSE(rig.player.isPaused());
    }
    {
        // A double-click: fullscreen, and the playing as it was.
        Rig rig;
        rig.controls.pointerPressed(320, 200, 1, 0.0);
        rig.controls.pointerReleased(320, 200, 0.0);
        // The first press has already paused the piece, so the press with count 2 must undo that
        // as well as switch to fullscreen.
        rig.controls.pointerPressed(320, 200, 2, 0.2);
        rig.controls.pointerReleased(320, 200, 0.2);
        EXPECT_EQ(rig.stage.fullscreens, 1);
        EXPECT_FALSE(rig.player.isPaused());
    }
    {
        // The browser reports a double-click apart from its two presses.
        Rig rig;
        // Both presses carry a count of 1, so they pause and resume by themselves; the separate
        // report must add the fullscreen switch and leave the playing alone.
        rig.click(320, 200, 0.0);
        rig.click(320, 200, 0.2);
        rig.controls.pointerDoubleClicked(320, 200, 0.2);
        rig.controls.pointerDoubleClicked(rig.bar().xAt(50.0), rig.barY(), 0.3);  // on the bar
        // Still one: the double-click over the bar is ignored.
        EXPECT_EQ(rig.stage.fullscreens, 1);
        EXPECT_FALSE(rig.player.isPaused());
    }
    {
        // On the seek bar: an exact seek to the time under the pointer, on release.
        Rig rig;
        const double x = rig.bar().xAt(100.0);
        // Without this motion the bar would be hidden and the press would pause the piece instead
        // of starting a drag.
        rig.controls.pointerMoved(x, rig.barY(), 0.0);
        // Pressing at 20 s and releasing at 100 s tells a seek on release from one made at the
        // press.
        rig.controls.pointerPressed(rig.bar().xAt(20.0), rig.barY(), 1, 0.0);
        rig.controls.pointerMoved(x, rig.barY(), 0.1);
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(rig.controls.dragTime());
        EXPECT_NEAR(*rig.controls.dragTime(), 100.0, 1e-9);
        EXPECT_TRUE(rig.stage.seeks.empty());
        rig.controls.pointerReleased(x, rig.barY(), 0.2);
        ASSERT_EQ(rig.stage.seeks.size(), 1u);
        EXPECT_NEAR(rig.stage.seeks[0], 100.0, 1e-9);
        EXPECT_FALSE(rig.controls.dragTime());
        EXPECT_FALSE(rig.player.isPaused());
    }
    {
        Rig rig;
        // One notch is 5 s, so the first seek goes from 10 to 15. A turn of -3 arrives as three
        // seeks of one notch each, to 10, 5 and 0.
        rig.controls.wheel(1);
        rig.controls.wheel(-3);
        EXPECT_EQ(rig.stage.seeks, (std::vector<double>{15.0, 10.0, 5.0, 0.0}));
    }
    {
        // The buttons.
        Rig rig(true);
        rig.click(centreX(rig.bar().overlay), rig.barY(), 0.0);
        EXPECT_TRUE(rig.player.overlayShown());
        rig.click(centreX(rig.bar().fullscreen), rig.barY(), 0.1);
        EXPECT_EQ(rig.stage.fullscreens, 1);
        rig.click(centreX(rig.bar().playPause), rig.barY(), 0.2);
        EXPECT_TRUE(rig.player.isPaused());
        rig.click(centreX(rig.bar().exit), rig.barY(), 0.3);
        EXPECT_EQ(rig.stage.closes, 1);
        // None of the four clicks may land on the seek bar.
        EXPECT_TRUE(rig.stage.seeks.empty());
    }
    {
        // Once the bar has faded, its place is picture: a click there pauses.
        Rig rig;
        rig.controls.pointerMoved(320, 200, 0.0);
        // The last motion was 5 s ago, and the press itself does not bring the bar back before it
        // is judged.
        rig.controls.pointerPressed(rig.bar().xAt(100.0), rig.barY(), 1, 5.0);
        EXPECT_TRUE(rig.player.isPaused());
        EXPECT_TRUE(rig.stage.seeks.empty());
    }
}

TEST(PlayerControls, TheBarFadesAndTheCursorHidesAfterTwoSecondsWithoutMotion) {
    Rig rig;
    // Nothing has moved yet, so nothing shows, although the time is 0: a last-motion time that
    // merely began at 0 would fail here.
    EXPECT_EQ(rig.controls.barOpacity(0.0), 0.0);
    EXPECT_FALSE(rig.controls.cursorVisible(0.0));
    EXPECT_FALSE(rig.controls.needsFrames(0.0));
    rig.controls.pointerMoved(320, 200, 10.0);
    // Counted from the motion at 10.0, the bar stays full for 2 s and then fades evenly over 0.4
    // s: at 12.1 a quarter of the fade has passed, which leaves 0.75. The cursor has no fade and
    // goes at once.
    const struct {
        double at;
        double opacity;
        bool cursor;
    } cases[] = {{10.0, 1.0, true},  {11.9, 1.0, true},  {12.1, 0.75, false},
                 {12.2, 0.5, false}, {12.4, 0.0, false}, {20.0, 0.0, false}};
    for (const auto& c : cases) {
        EXPECT_NEAR(rig.controls.barOpacity(c.at), c.opacity, 1e-9) << c.at;
        EXPECT_EQ(rig.controls.cursorVisible(c.at), c.cursor) << c.at;
        // Frames are asked for just while some of the bar shows; at 12.4 the fade is over and the
        // request ends.
        EXPECT_EQ(rig.controls.needsFrames(c.at), c.opacity > 0.0) << c.at;
    }
    // Motion in the bars above and below the band shows the cursor, not the bar.
    rig.controls.pointerMoved(320, 20, 30.0);
    // The motion at y = 20 is above the band, which starts at 80.
    EXPECT_TRUE(rig.controls.cursorVisible(30.0));
    EXPECT_EQ(rig.controls.barOpacity(30.0), 0.0);
}

TEST(PlayerControls, TouchTapsShowThenPressAndADragOnTheBarSeeks) {
    Rig rig(true, 2.0);
    // The constructor set a 640 x 480 view. At twice the size the band runs from 160 to 800 and
    // the bar takes its last 96 rows, so y = 400 is on the picture.
    rig.controls.setView(1280, 960, 2.0);
    rig.tap(640, 400, 0.0);  // shows the controls only
    EXPECT_FALSE(rig.player.isPaused());
    EXPECT_EQ(rig.controls.barOpacity(0.5), 1.0);
    rig.tap(640, 400, 0.5);  // now pauses
    EXPECT_TRUE(rig.player.isPaused());
    rig.tap(centreX(rig.bar().playPause), rig.barY(), 1.0);
    EXPECT_FALSE(rig.player.isPaused());

    // A finger that slides off a button presses nothing.
    rig.controls.touchDown(centreX(rig.bar().fullscreen), rig.barY(), 1.5);
    rig.controls.touchMoved(centreX(rig.bar().fullscreen), rig.barY() - 200, 1.6);
    rig.controls.touchUp(centreX(rig.bar().fullscreen), rig.barY() - 200, 1.7);
    EXPECT_EQ(rig.stage.fullscreens, 0);

    rig.controls.touchDown(rig.bar().xAt(30.0), rig.barY(), 2.0);
    rig.controls.touchMoved(rig.bar().xAt(70.0), rig.barY() + 30, 2.5);
    EXPECT_NEAR(*rig.controls.dragTime(), 70.0, 1e-9);
    // A drag that began on the bar keeps following x after the finger leaves it: barY - 100 is
    // above the bar, yet the single seek goes to 90 s, where the finger lifts.
    rig.controls.touchMoved(rig.bar().xAt(90.0), rig.barY() - 100, 3.0);
    rig.controls.touchUp(rig.bar().xAt(90.0), rig.barY() - 100, 3.5);
    ASSERT_EQ(rig.stage.seeks.size(), 1u);
    EXPECT_NEAR(rig.stage.seeks[0], 90.0, 1e-9);
    EXPECT_FALSE(rig.player.isPaused());

    // After the controls have faded, a tap only shows them again.
    rig.tap(640, 400, 20.0);
    EXPECT_FALSE(rig.player.isPaused());
}

// An effect that draws nothing: the rows a frame draws come from the sequencer itself.
class Silent final : public Effect {
  public:
    void render(const EffectState&) override {}
};

TEST(PlayerControls, TheVolumeControlsAndTheWheelOverThem) {
    Rig rig;
    const BarLayout& l = rig.bar();
    // The mute button mutes and unmutes; the level stays.
    rig.click(centreX(l.mute), rig.barY(), 0.0);
    EXPECT_TRUE(rig.player.isMuted());
    rig.click(centreX(l.mute), rig.barY(), 0.1);
    EXPECT_FALSE(rig.player.isMuted());
    // A press on the slider sets the level under it, a drag follows, and the piece plays on.
    rig.controls.pointerMoved(l.xAtVolume(0.25), rig.barY(), 0.2);
    rig.controls.pointerPressed(l.xAtVolume(0.25), rig.barY(), 1, 0.2);
    EXPECT_NEAR(rig.player.getVolume(), 0.25, 1e-9);
    rig.controls.pointerMoved(l.xAtVolume(0.75), rig.barY() - 100, 0.3);
    EXPECT_NEAR(rig.player.getVolume(), 0.75, 1e-9);
    rig.controls.pointerReleased(l.xAtVolume(0.75), rig.barY() - 100, 0.3);
    EXPECT_FALSE(rig.player.isPaused());
    EXPECT_TRUE(rig.stage.seeks.empty());
    // The wheel over the volume controls steps the level; elsewhere it seeks.
    rig.controls.pointerMoved(centreX(l.mute), rig.barY(), 0.4);
    rig.controls.wheel(-2);
    EXPECT_NEAR(rig.player.getVolume(), 0.6, 1e-9);
    EXPECT_TRUE(rig.stage.seeks.empty());
    rig.controls.pointerMoved(320, 200, 0.5);
    rig.controls.wheel(1);
    EXPECT_EQ(rig.stage.seeks.size(), 1u);
    EXPECT_NEAR(rig.player.getVolume(), 0.6, 1e-9);
}

TEST(PlayerControls, TheTimeUnderThePointerShowsOverTheSeekBarAndAClickClosesTheHelp) {
    Rig rig;
    const BarLayout& l = rig.bar();
    rig.controls.pointerMoved(320, 200, 0.0);
    EXPECT_EQ(rig.controls.pointedTime(0.0), std::nullopt);  // the picture
    rig.controls.pointerMoved(l.xAt(63.0), rig.barY(), 0.0);
    ASSERT_TRUE(rig.controls.pointedTime(0.0));
    EXPECT_NEAR(*rig.controls.pointedTime(0.0), 63.0, 1e-9);
    // Not once the bar has faded.
    EXPECT_EQ(rig.controls.pointedTime(10.0), std::nullopt);

    rig.player.perform(Action::ToggleHelp);
    rig.click(320, 200, 11.0);
    EXPECT_FALSE(rig.player.helpShown());
    EXPECT_FALSE(rig.player.isPaused());  // the click only closed it
    rig.player.perform(Action::ToggleHelp);
    rig.tap(320, 200, 12.0);
    EXPECT_FALSE(rig.player.helpShown());
    EXPECT_FALSE(rig.player.isPaused());
}

TEST(PlayerOverlay, At63SecondsItListsTheRowsDrawnWithTheirNamesAndSettings) {
    Sequencer sequencer;
    for (std::int32_t type = 0; type < effectTypeCount; ++type) {
        sequencer.registerFactory(
            makeEffectFactory(static_cast<EffectType>(type),
                              [](const TimelineEntry&) { return std::make_unique<Silent>(); }));
    }
    sequencer.build(demoScriptRowCount, demoScript.data());
    // The active rows read below belong to the latest update, so this has to come before
    // overlayContent and use the same time.
    sequencer.update(63.0);
    const SceneList scenes(demoScript);
    const OverlayContent c = overlayContent(demoScript, scenes, 63.0, sequencer.getActiveRows());

    EXPECT_EQ(c.heading(), "63.0 s  scene 22/47 from 62.0 s");
    ASSERT_EQ(c.rows.size(), 2u);
    // Rows are not sorted by number: row 33 on layer 0 comes ahead of row 27 on layer -1.
    EXPECT_EQ(c.rows[0].row, 33);
    EXPECT_STREQ(c.rows[0].typeName, "mesh flight");
    EXPECT_EQ(c.rows[0].layer, 0);
    EXPECT_EQ(c.rows[0].settings,
              (std::vector<NamedSetting>{{"file", "rcube20.rad"}, {"path", "0"}, {"fov", "83"}}));
    EXPECT_EQ(c.rows[1].row, 27);
    EXPECT_STREQ(c.rows[1].typeName, "orbit trails");
    EXPECT_EQ(c.rows[1].layer, -1);
    EXPECT_EQ(
        c.rows[1].settings,
        (std::vector<NamedSetting>{{"recipe", "0"}, {"colour", "#a0a0a0"}, {"colours", "ramp"}}));
    // Names and times are padded to fixed widths, so the exact string guards the columns as well
    // as the words.
    EXPECT_EQ(OverlayContent::line(c.rows[0]),
              "33  mesh flight      62.0- 64.0  layer  0  file rcube20.rad  path 0  fov 83");
    sequencer.teardown();
}

TEST(PlayerOverlay, EveryTypeHasANameAndEveryRowNamedSettings) {
    for (std::int32_t type = 0; type < effectTypeCount; ++type) {
        EXPECT_NE(effectTypeName(static_cast<EffectType>(type)), "unknown") << type;
    }
    EXPECT_EQ(effectTypeName(static_cast<EffectType>(effectTypeCount)), "unknown");
    for (const TimelineEntry& row : demoScript) EXPECT_FALSE(rowSettings(row).empty());
    const auto surface = rowSettings(demoScript[21]);
    // Fatal, since the fixed indexes below would read past the end of a shorter list.
    ASSERT_EQ(surface.size(), 4u);
    EXPECT_EQ(surface[0], (NamedSetting{"surface", "cube blobs"}));
    EXPECT_EQ(surface[2], (NamedSetting{"texture 0", "circles1.png gen 3"}));
}

TEST(PlayerOverlay, FrameTimesKeepTheLastFourSecondsOldestFirst) {
    FrameTimes times;
    // With nothing added yet, last gives 0 instead of reading an entry that is not there.
    EXPECT_EQ(times.last(), 0.0);
    // Adds 0 to 249, ten more than the 240 that are kept, so 0 to 9 drop out and the oldest left
    // is 10.
    for (int i = 0; i < 250; ++i) times.add(i);
    ASSERT_EQ(times.size(), FrameTimes::capacity);
    EXPECT_EQ(times.at(0), 10.0);
    EXPECT_EQ(times.last(), 249.0);
}

}  // namespace
}  // namespace quorvane
