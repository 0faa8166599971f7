/*
 * Draws what lies over the picture: the overlay first, then the marks, the help and the bar, so
 * the later ones cover the earlier. The view set by setView places them all, so it has to be
 * current before a frame is drawn. With a player, each drawn frame compares the player's state
 * with that of the frame before to start the marks. While paused, drawOver keeps a copy of the
 * picture and drawKept puts fresh controls over it, for as long as needsFrames asks.
 */
#include "player/Screen.h"

#include <algorithm>

#include "piece/DemoScript.h"

namespace quorvane {

// The scene list is held by reference and belongs to the player, so the player must outlive the
// screen.
Screen::Screen(Player& player_, bool withExit_)
    : player(&player_), scenes(player_.scenes()), withExit(withExit_) {
    controls.emplace(player_, withExit_);
}

Screen::Screen(const SceneList& scenes_) : scenes(scenes_) {}

void Screen::setView(const ScreenView& view_) {
    if (view_ == view) return;
    view = view_;
    if (controls) controls->setView(view.width, view.height, view.pixelScale, view.safeArea);
}

ScreenLayout Screen::layout() const {
    return screenLayout(view, player && player->isPaused(), withExit);
}

namespace {

// 1 for `hold` seconds after `since`, then down to 0 over the fade.
double fading(double since, double now, double hold, double fade) {
    // With a hold of 0.6 and a fade of 0.3, 0.75 s after the event gives 1 - 0.15 / 0.3 = 0.5, and
    // from 0.9 s on it is 0.
    const double after = now - since - hold;
    if (now < since) return 0.0;
    if (after <= 0.0) return 1.0;
    return std::max(0.0, 1.0 - after / fade);
}

}  // namespace

MarkState Screen::marksAt(double t, double now) {
    MarkState m;
    const bool paused = player->isPaused();
    // The first frame has nothing to compare with, so the state the player starts in raises no
    // mark.
    if (seen && paused != seenPaused) flashSince = now;
    if (seen && (player->getVolume() != seenVolume || player->isMuted() != seenMuted))
        levelSince = now;
    seen = true;
    seenPaused = paused;
    seenVolume = player->getVolume();
    seenMuted = player->isMuted();
    m.flashOpacity = fading(flashSince, now, markSeconds, markFadeSeconds);
    m.flashPaused = paused;
    m.pausedCorner = paused && view.fullscreen;
    m.time = t;
    m.levelOpacity = fading(levelSince, now, levelSeconds, markFadeSeconds);
    m.volume = seenVolume;
    m.muted = seenMuted;
    return m;
}

void Screen::drawHud(double t, double now, const std::vector<std::int32_t>& rows) {
    if (!player || player->overlayShown()) {
        const OverlayContent content = overlayContent(demoScript, scenes, t, rows);
        hud.drawOverlay(overlayLayout(content, view), content, demoScript, scenes.starts(),
                        frameTimes, intervals, view);
    }
    if (!controls) return;
    const MarkState marks = marksAt(t, now);
    // Remembered so that needsFrames asks for one more frame after the fade, the one without the
    // marks.
    marksOnScreen = marks.flashOpacity > 0.0 || marks.levelOpacity > 0.0;
    hud.drawMarks(marks, view);
    if (player->helpShown()) hud.drawHelp(helpLines(), view);
    BarState bar;
    bar.opacity = controls->barOpacity(now);
    // Set before the early return: the frame that leaves the bar out is also the one that stops
    // the requests for more.
    barOnScreen = bar.opacity > 0.0;
    if (!barOnScreen) return;
    bar.time = t;
    bar.pointedTime = controls->pointedTime(now);
    bar.dragging = controls->dragTime().has_value();
    bar.overlayShown = player->overlayShown();
    bar.volume = player->getVolume();
    bar.muted = player->isMuted();
    hud.drawBar(layout(), bar, scenes.starts(), view);
}

void Screen::drawOver(double t, double now, const std::vector<std::int32_t>& rows) {
    // Copied before drawHud, or the old bar would be part of the kept picture and show beneath
    // each later one.
    if (player && player->isPaused()) hud.keepPicture(view.width, view.height);
    drawHud(t, now, rows);
}

bool Screen::drawKept(double now, const std::vector<std::int32_t>& rows) {
    if (!player || !hud.drawKeptPicture(view.width, view.height)) return false;
    drawHud(player->demoTime(), now, rows);
    return true;
}

bool Screen::needsFrames(double now) const {
    if (!controls) return false;
    const bool marking = fading(flashSince, now, markSeconds, markFadeSeconds) > 0.0 ||
                         fading(levelSince, now, levelSeconds, markFadeSeconds) > 0.0;
    return controls->needsFrames(now) || barOnScreen || marking || marksOnScreen;
}

std::optional<bool> Screen::cursorChange(double now) {
    // Without controls the cursor counts as visible, which is also the starting state, so no
    // change is ever told.
    const bool visible = !controls || controls->cursorVisible(now);
    if (visible == cursorShown) return std::nullopt;
    cursorShown = visible;
    return visible;
}

}  // namespace quorvane
