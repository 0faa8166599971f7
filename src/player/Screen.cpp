#include "player/Screen.h"

#include "piece/DemoScript.h"

namespace quorvane {

Screen::Screen(Player& player_, bool withExit_)
    : player(&player_), scenes(player_.scenes()), withExit(withExit_) {
    controls.emplace(player_, withExit_);
}

Screen::Screen(const SceneList& scenes_) : scenes(scenes_) {}

void Screen::setView(const ScreenView& view_) {
    if (view_ == view) return;
    view = view_;
    if (controls) controls->setView(view.width, view.height, view.pixelScale);
}

ScreenLayout Screen::layout() const {
    return screenLayout(view, player && player->isPaused(), withExit);
}

void Screen::drawHud(double t, double now, const std::vector<std::int32_t>& rows) {
    if (!player || player->overlayShown()) {
        const OverlayContent content = overlayContent(demoScript, scenes, t, rows);
        hud.drawOverlay(overlayLayout(content, view), content, demoScript, scenes.starts(),
                        frameTimes, view);
    }
    if (!controls) return;
    BarState bar;
    bar.opacity = controls->barOpacity(now);
    barOnScreen = bar.opacity > 0.0;
    if (!barOnScreen) return;
    bar.time = t;
    bar.dragTime = controls->dragTime();
    bar.overlayShown = player->overlayShown();
    hud.drawBar(layout(), bar, scenes.starts(), view);
}

void Screen::drawOver(double t, double now, const std::vector<std::int32_t>& rows) {
    if (player && player->isPaused()) hud.keepPicture(view.width, view.height);
    drawHud(t, now, rows);
}

bool Screen::drawKept(double now, const std::vector<std::int32_t>& rows) {
    if (!player || !hud.drawKeptPicture(view.width, view.height)) return false;
    drawHud(player->demoTime(), now, rows);
    return true;
}

bool Screen::needsFrames(double now) const {
    return controls && (controls->needsFrames(now) || barOnScreen);
}

std::optional<bool> Screen::cursorChange(double now) {
    const bool visible = !controls || controls->cursorVisible(now);
    if (visible == cursorShown) return std::nullopt;
    cursorShown = visible;
    return visible;
}

}  // namespace quorvane
