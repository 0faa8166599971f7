/*
 * Turns actions and keys into changes of the clock, the stage and the player's own flags, and
 * picks the time each frame is drawn at. Changes to what is seen set redraw, which lets a paused
 * piece draw once more, and beginFrame clears it. A frame runs beginFrame, the drawing, then
 * frameShown, which reads the rows just drawn for the title. Jumps in time, the loop's included,
 * go through seekTo, which keeps the range and the order of its steps.
 */
#include "player/Player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "piece/DemoScript.h"

namespace quorvane {

Player::Player(MusicClock& clock_, Stage& stage_, SceneList scenes, std::string title_)
    : clock(clock_), stage(stage_), sceneList(std::move(scenes)), title(std::move(title_)) {}

void Player::perform(Action action) {
    switch (action) {
        case Action::TogglePause:
            togglePause();
            return;
        case Action::SeekBack:
            seekTo(clock.demoTime() - seekStep);
            return;
        case Action::SeekForward:
            seekTo(clock.demoTime() + seekStep);
            return;
        case Action::PreviousScene:
            seekTo(sceneList.previous(clock.demoTime()));
            return;
        case Action::NextScene:
            seekTo(sceneList.next(clock.demoTime()));
            return;
        case Action::Home:
            seekTo(0.0);
            return;
        case Action::ToggleFullscreen:
            stage.toggleFullscreen();
            redraw = true;
            return;
        case Action::ToggleOverlay:
            overlay = !overlay;
            redraw = true;
            return;
        case Action::VolumeUp:
        // A level between steps is rounded first: 0.34 counts as 3 steps, so up gives 0.4 and down
        // 0.2.
        case Action::VolumeDown: {
            // In whole steps, so ten presses go from silent to full.
            const double steps = std::round(volume / volumeStep);
            // Cleared before setVolume, which sends the stage 0 while muted; so softer unmutes as
            // well as louder.
            muted = false;
            setVolume((steps + (action == Action::VolumeUp ? 1 : -1)) * volumeStep);
            return;
        }
        case Action::ToggleMute:
            setMuted(!muted);
            return;
        case Action::ToggleLoop:
            looping = !looping;
            redraw = true;
            return;
        case Action::ToggleHelp:
            help = !help;
            redraw = true;
            return;
        case Action::Exit:
            stage.close();
            return;
    }
}

bool Player::pressKey(std::string_view key, bool alt) {
    // A modifier alone is the start of another key.
    for (const std::string_view modifier : {"Shift", "Alt", "Control", "Meta"}) {
        // A prefix match, so "ShiftLeft" counts too. It comes before the help check, so a modifier
        // alone leaves the help open.
        if (key.rfind(modifier, 0) == 0) return false;
    }
    // The key is used up here without a lookup; otherwise the help's own key would close the page
    // and open it again.
    if (help) {
        closeHelp();
        return true;
    }
    const std::optional<Action> action = actionForKey(key, alt);
    if (action) perform(*action);
    return action.has_value();
}

void Player::closeHelp() {
    if (!help) return;
    help = false;
    redraw = true;
}

void Player::setVolume(double level) {
    // The level is kept even while muted, so unmuting brings it back.
    volume = std::clamp(level, 0.0, 1.0);
    stage.setVolume(muted ? 0.0 : volume);
    redraw = true;
}

void Player::setMuted(bool mute) {
    muted = mute;
    stage.setVolume(muted ? 0.0 : volume);
    redraw = true;
}

void Player::seekTo(double t) {
    t = std::clamp(t, 0.0, demoEndTime);
    // The piece first (it may take a moment), then music and clock, so they start together.
    stage.seekPiece(t, seekFrameRate);
    clock.seek(t);
    ++seekCount;
    timeInTitle = true;
    redraw = true;
}

void Player::togglePause() {
    if (clock.isPaused()) {
        clock.resume();
    } else {
        clock.pause();
    }
    timeInTitle = true;
    redraw = true;
}

double Player::beginFrame() {
    const double t = clock.demoTime();
    redraw = false;
    // Paused comes before the end checks, so a piece paused at its end neither loops nor closes.
    if (clock.isPaused()) {
        stage.seekPiece(t, seekFrameRate);
    } else if (t >= demoEndTime && looping) {
        // The very frame a run from 0 starts with, the music with it.
        seekTo(0.0);
        // seekTo set this again, but the frame now beginning already shows the change.
        redraw = false;
        // Read anew, because t still holds the time at the end.
        return clock.demoTime();
    } else if (t >= demoEndTime) {
        stage.close();
    }
    return t;
}

void Player::frameShown(double t) {
    if (!timeInTitle) return;
    titleText(t, stage.activeRows());
    // The time is told in tenths of a second, so several frames in a row can give the same text;
    // the stage hears only a new one.
    if (text == shownTitle) return;
    shownTitle = text;
    stage.setTitle(shownTitle.c_str());
}

// The result refers to the member text, which the next call overwrites; frameShown copies it into
// shownTitle.
const std::string& Player::titleText(double t, const std::vector<std::int32_t>& rows) {
    char part[32];
    std::snprintf(part, sizeof part, "  %.1f s  rows", t);
    text = title;
    text.append(part);
    if (rows.empty()) text.append(" none");
    for (const auto row : rows) {
        std::snprintf(part, sizeof part, " %d", static_cast<int>(row));
        text.append(part);
    }
    return text;
}

}  // namespace quorvane
