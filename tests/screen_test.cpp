// The one screen every host draws over the picture: where the bar's targets and the overlay's
// lines go for a drawable of each kind, what the buttons show, and the marks as drawn pixels.
#include "player/Screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gl/GlApi.h"
#include "piece/DemoScript.h"
#include "piece/Piece.h"
#include "player/FontAtlas.h"
#include "player/HudDrawing.h"
#include "player/ScreenLayout.h"
#include "support/FakePlayer.h"
#include "support/GlTestContext.h"

namespace quorvane {
namespace {

using namespace test;

// The overlay at 63 s: the mesh flight (whose line is long) and the orbit trails.
OverlayContent contentAt63() {
    return overlayContent(demoScript, SceneList(demoScript), 63.0, {33, 27});
}

TEST(Screen, LaysOutTheBarAndTheOverlayForEveryKindOfDrawable) {
    const struct {
        const char* name;
        ScreenView view;
        bool paused;
        Box band;       // in the drawable's pixels
        double target;  // the buttons' side
        double playX, fullscreenX;
        std::size_t overlayLines;  // heading, the rows, their settings when split off
    } cases[] = {
        // 4:3, the band from row 80; a wide band has each row on one line.
        // 4:3, the band from row 80; the mesh row's settings go on a line of their own.
        {"window", {640, 480, 1.0, false, {}}, false, {0, 80, 640, 320}, 48, 0, 592, 5},
        {"paused fullscreen", {640, 480, 1.0, true, {}}, true, {0, 80, 640, 320}, 48, 0, 592, 5},
        // The same window on an output scaled by 2: twice the pixels, the same look.
        {"scale 2", {1280, 960, 2.0, false, {}}, true, {0, 160, 1280, 640}, 96, 0, 1184, 5},
        // A wide screen: bars at the sides, the targets inside the band; a row a line.
        {"wide fullscreen", {1920, 600, 1, true, {}}, false, {360, 0, 1200, 600}, 48, 360, 1512, 3},
        // Narrow: smaller text.
        {"narrow", {400, 600, 1.0, false, {}}, false, {0, 200, 400, 200}, 48, 0, 352, 5},
        {"narrow scale 2", {800, 1200, 2.0, true, {}}, true, {0, 400, 800, 400}, 96, 0, 704, 5},
    };
    const OverlayContent content = contentAt63();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenLayout s = screenLayout(c.view, c.paused, false);
        const BarLayout& l = s.bar;
        EXPECT_DOUBLE_EQ(l.band.x, c.band.x);
        EXPECT_DOUBLE_EQ(l.band.y, c.band.y);
        EXPECT_DOUBLE_EQ(l.band.width, c.band.width);
        EXPECT_DOUBLE_EQ(l.band.height, c.band.height);
        EXPECT_DOUBLE_EQ(l.playPause.x, c.playX);
        EXPECT_DOUBLE_EQ(l.playPause.width, c.target);
        EXPECT_DOUBLE_EQ(l.fullscreen.x, c.fullscreenX);
        EXPECT_DOUBLE_EQ(l.bar.y + l.bar.height, c.band.y + c.band.height);
        EXPECT_EQ(l.exit.width, 0.0);
        // A button shows what pressing it does.
        EXPECT_EQ(s.playButton, c.paused ? PlayButton::Play : PlayButton::Pause);
        EXPECT_EQ(s.fullscreenButton,
                  c.view.fullscreen ? FullscreenButton::Leave : FullscreenButton::Enter);

        const OverlayLayout o = overlayLayout(content, c.view);
        ASSERT_EQ(o.lines.size(), c.overlayLines);
        EXPECT_EQ(o.lines[0], "63.0 s  scene 22/47 from 62.0 s");
        EXPECT_EQ(o.lines[1].rfind("33  mesh flight", 0), 0u) << o.lines[1];
        // Every line fits the band with its margins, the panel holds them all, above the chart.
        for (const std::string& line : o.lines) {
            EXPECT_LE(static_cast<double>(line.size()) * fontAtlasAdvance * o.textScale,
                      o.band.width - 4 * o.margin + 1e-9)
                << line;
        }
        EXPECT_LE(o.textPanel.x + o.textPanel.width, l.band.x + l.band.width);
        EXPECT_LE(o.textScale, c.view.pixelScale);
        EXPECT_LE(o.chart.y + o.chart.height, l.bar.y);
        EXPECT_GE(o.chart.y, l.band.y);
    }
}

// A player playing from `t`, with a fake clock and stage.
struct PlayerRig {
    FakeMusic music;
    MusicClock clock{music, fakeTicks};
    FakeStage stage;
    Player player{clock, stage, SceneList(demoScript), pieceTitle};
    explicit PlayerRig(double t) { clock.startPlayback(t); }
};

// A screen with a player: the marks follow the player and the host's view.
TEST(Screen, FollowsThePlayerAndTheView) {
    PlayerRig rig(10.0);
    Player& player = rig.player;
    Screen screen(player, true);
    screen.setView({640, 480, 1.0, false, {}});
    EXPECT_EQ(screen.layout().playButton, PlayButton::Pause);
    EXPECT_EQ(screen.layout().fullscreenButton, FullscreenButton::Enter);
    EXPECT_GT(screen.layout().bar.exit.width, 0.0);
    player.perform(Action::TogglePause);
    screen.setView({640, 480, 1.0, true, {}});
    EXPECT_EQ(screen.layout().playButton, PlayButton::Play);
    EXPECT_EQ(screen.layout().fullscreenButton, FullscreenButton::Leave);
    // The controls hit-test the same layout the screen draws.
    EXPECT_DOUBLE_EQ(screen.getControls().layout().fullscreen.x, screen.layout().bar.fullscreen.x);
    // The cursor hides once the pointer rests; the host hears of each change once.
    screen.getControls().pointerMoved(100, 200, 0.0);
    EXPECT_EQ(screen.cursorChange(0.1), std::nullopt);
    EXPECT_EQ(screen.cursorChange(10.0), std::optional<bool>(false));
    EXPECT_EQ(screen.cursorChange(10.5), std::nullopt);
}

// The bar drawn with each state of a button: different pixels inside that button only.
class ScreenPixels : public ::testing::Test {
  protected:
    GlTestContext gl{640, 480};
    void SetUp() override { QUORVANE_REQUIRE_GL(gl); }

    std::vector<Rgb> barPixels(const ScreenView& view, bool paused, const Box& box) {
        gl.clear();
        HudPainter hud;
        BarState state;
        state.time = 30.0;
        hud.drawBar(screenLayout(view, paused, false), state, {}, view);
        glFinish();
        gl.grab();
        std::vector<Rgb> pixels;
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
            for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x)
                pixels.push_back(gl.pixel(x, y));
        hud.forget();
        return pixels;
    }
};

TEST_F(ScreenPixels, EachButtonStateHasItsOwnMark) {
    const ScreenView window{640, 480, 1.0, false, {}}, fullscreen{640, 480, 1.0, true, {}};
    const BarLayout l = screenLayout(window, false, false).bar;
    const auto enter = barPixels(window, false, l.fullscreen);
    const auto leave = barPixels(fullscreen, false, l.fullscreen);
    EXPECT_NE(enter, leave);
    // The mark is drawn: some pixels are lit in both.
    const auto lit = [](const std::vector<Rgb>& px) {
        int n = 0;
        for (const Rgb& p : px) n += p.r > 128;
        return n;
    };
    EXPECT_GT(lit(enter), 10);
    EXPECT_GT(lit(leave), 10);
    // Play and pause likewise, and the rest of the bar stays as it was.
    EXPECT_NE(barPixels(window, false, l.playPause), barPixels(window, true, l.playPause));
    EXPECT_EQ(barPixels(window, false, l.seek), barPixels(fullscreen, false, l.seek));
}

// Each mark the player's screen draws over the picture changes the frame.
TEST_F(ScreenPixels, EachMarkChangesWhatIsDrawn) {
    const auto frameWith = [&](const std::function<void(Player&, Screen&)>& change) {
        PlayerRig rig(20.0);
        Player& player = rig.player;
        Screen screen(player, false);
        screen.setView({640, 480, 1.0, false, {}});
        // The first frame sees the player as it is; what changes after shows.
        gl.clear();
        screen.drawOver(20.0, 0.0, {});
        // The bar shows in every case: the pointer moved over the picture.
        screen.getControls().pointerMoved(320, 200, 5.0);
        change(player, screen);
        gl.clear();
        screen.drawOver(20.0, 5.0, {});
        glFinish();
        gl.grab();
        std::vector<Rgb> pixels;
        for (int y = 0; y < 480; y += 2)
            for (int x = 0; x < 640; x += 2) pixels.push_back(gl.pixel(x, y));
        screen.forget();
        return pixels;
    };
    const auto plain = frameWith([](Player&, Screen&) {});
    const struct {
        const char* name;
        std::function<void(Player&, Screen&)> change;
    } cases[] = {
        {"help", [](Player& p, Screen&) { p.perform(Action::ToggleHelp); }},
        {"volume level", [](Player& p, Screen&) { p.perform(Action::VolumeDown); }},
        {"mute", [](Player& p, Screen&) { p.perform(Action::ToggleMute); }},
        {"pause mark", [](Player& p, Screen&) { p.perform(Action::TogglePause); }},
        {"hover time",
         [](Player&, Screen& s) {
             const BarLayout& l = s.getControls().layout();
             s.getControls().pointerMoved(l.xAt(63.0), l.bar.y + 10, 5.0);
         }},
    };
    for (const auto& c : cases) EXPECT_NE(frameWith(c.change), plain) << c.name;
}

}  // namespace
}  // namespace quorvane
