/*
 * Turns mouse, wheel and touch positions into requests on the Player, and works out where the
 * bar's parts lie and how visible the bar is. setView stores a BarLayout and the handlers hit-test
 * against it, so it has to run before any position means something. targetAt picks the target, and
 * press or the gesture table turns that into an Action. Seek and volume drags instead raise flags
 * that last from press to release: the volume follows the pointer during its drag, while a seek
 * happens once, at the end. Handlers stamp lastActivity, and the fade is computed from that stamp
 * on demand, without a timer.
 */
#include "player/Controls.h"

#include <algorithm>
#include <cmath>

#include "gl/Viewport.h"
#include "piece/DemoScript.h"

namespace quorvane {

namespace {

// In CSS pixels.
constexpr double barHeightCss = 48.0;
constexpr double timeWidthCss = 132.0;
constexpr double volumeWidthCss = 80.0;
constexpr double narrowBandCss = 560.0;
constexpr double trackInsetCss = 12.0;
constexpr double trackHeightCss = 6.0;
// A finger that moves further than this from where it went down is dragging, not tapping.
constexpr double tapSlopCss = 12.0;

}  // namespace

// The inverse of xAt inside the track. Positions beyond either end clamp to 0 or demoEndTime, so a
// drag may leave the bar. An empty track gives 0 instead of dividing by zero.
double BarLayout::timeAt(double x) const {
    if (track.width <= 0.0) return 0.0;
    return std::clamp((x - track.x) / track.width, 0.0, 1.0) * demoEndTime;
}

double BarLayout::xAt(double t) const {
    return track.x + std::clamp(t / demoEndTime, 0.0, 1.0) * track.width;
}

double BarLayout::volumeAt(double x) const {
    if (volumeTrack.width <= 0.0) return 0.0;
    return std::clamp((x - volumeTrack.x) / volumeTrack.width, 0.0, 1.0);
}

double BarLayout::xAtVolume(double level) const {
    return volumeTrack.x + std::clamp(level, 0.0, 1.0) * volumeTrack.width;
}

// Boxes are handed out from both ends and the seek bar takes what is left. With an 800 pixel band
// at x 0, cssPixel 1, no insets and no exit, the left side uses 48 + 48 + 80 + 132 = 308 and the
// right 96, so seek is 396 wide and its track 372, starting at 320.
BarLayout barLayout(int drawableWidth, int drawableHeight, double cssPixel, bool withExit,
                    const Insets& safeArea) {
    BarLayout l;
    l.cssPixel = cssPixel;
    const Viewport vp = letterboxViewport(drawableWidth, drawableHeight);
    // GL counts rows from the bottom.
    l.band = {static_cast<double>(vp.x), static_cast<double>(drawableHeight - vp.y - vp.height),
              static_cast<double>(vp.width), static_cast<double>(vp.height)};
    // A band lower than 48 CSS pixels makes the bar, and with it the square buttons, as low as the
    // band.
    const double h = std::min(barHeightCss * cssPixel, l.band.height);
    const double barLeft = std::max(l.band.x, safeArea.left);
    const double barRight = std::min(l.band.x + l.band.width, drawableWidth - safeArea.right);
    const double barBottom = std::min(l.band.y + l.band.height, drawableHeight - safeArea.bottom);
    // Insets can push the bar up or squeeze it to nothing: its top never rises above the band's,
    // and its width never goes below 0.
    l.bar = {barLeft, std::max(l.band.y, barBottom - h), std::max(0.0, barRight - barLeft), h};
    double left = l.bar.x;
    double right = l.bar.x + l.bar.width;
    // Each call moves the shared edge, so the order of the calls below is the order on screen.
    const auto fromLeft = [&](double width) {
        const Box b{left, l.bar.y, width, h};
        left += width;
        return b;
    };
    const auto fromRight = [&](double width) {
        right -= width;
        return Box{right, l.bar.y, width, h};
    };
    l.playPause = fromLeft(h);
    l.mute = fromLeft(h);
    // A narrow band (a phone held upright) gives the slider's and the time's room to the seek
    // bar; the time shows while the bar is dragged, the volume when it changes.
    const bool wide = l.band.width >= narrowBandCss * cssPixel;
    // A zero width makes the box contain no point, so a hidden slider or time can't be hit, and
    // the seek bar starts further left.
    l.volume = fromLeft(wide ? volumeWidthCss * cssPixel : 0.0);
    l.time = fromLeft(wide ? timeWidthCss * cssPixel : 0.0);
    if (withExit) l.exit = fromRight(h);
    l.fullscreen = fromRight(h);
    l.overlay = fromRight(h);
    l.seek = {left, l.bar.y, std::max(0.0, right - left), h};
    const double inset = trackInsetCss * cssPixel;
    const double th = trackHeightCss * cssPixel;
    l.track = {l.seek.x + inset, l.bar.y + (h - th) / 2, std::max(0.0, l.seek.width - 2 * inset),
               th};
    // Half the inset on each side: an 80 pixel slider has a 68 pixel track. A zero-width slider
    // gives a zero-width track, which volumeAt and the drawing both test for.
    l.volumeTrack = {l.volume.x + inset / 2, l.track.y, std::max(0.0, l.volume.width - inset), th};
    return l;
}

// Holds the Player by reference, so the Player must outlive this object. Until setView is called
// the band is empty and every position resolves to Target::None.
Controls::Controls(Player& player_, bool withExit_) : player(player_), withExit(withExit_) {}

void Controls::setView(int drawableWidth, int drawableHeight, double cssPixel,
                       const Insets& safeArea) {
    bar = barLayout(drawableWidth, drawableHeight, cssPixel, withExit, safeArea);
}

// The order of the tests matters only for the first two: outside the band nothing is hit, and a
// faded bar counts as picture. The boxes are half-open, so neighbouring buttons don't both claim a
// shared edge.
Controls::Target Controls::targetAt(double x, double y, double now) const {
    if (!bar.band.contains(x, y)) return Target::None;
    // A bar that has faded out is not there to be clicked.
    if (barOpacity(now) <= 0.0 || !bar.bar.contains(x, y)) return Target::Picture;
    if (bar.playPause.contains(x, y)) return Target::PlayPause;
    if (bar.mute.contains(x, y)) return Target::Mute;
    if (bar.volume.contains(x, y)) return Target::Volume;
    if (bar.seek.contains(x, y)) return Target::Seek;
    if (bar.overlay.contains(x, y)) return Target::Overlay;
    if (bar.fullscreen.contains(x, y)) return Target::Fullscreen;
    if (bar.exit.contains(x, y)) return Target::Exit;
    return Target::None;  // the time
}

// Carries out the plain buttons only. Volume, Seek and Picture need a position or a click count,
// so the callers deal with them before coming here.
void Controls::press(Target target) {
    switch (target) {
        case Target::PlayPause:
            player.perform(Action::TogglePause);
            return;
        case Target::Mute:
            player.perform(Action::ToggleMute);
            return;
        case Target::Overlay:
            player.perform(Action::ToggleOverlay);
            return;
        case Target::Fullscreen:
            player.perform(Action::ToggleFullscreen);
            return;
        case Target::Exit:
            player.perform(Action::Exit);
            return;
        case Target::None:
        case Target::Picture:
        case Target::Volume:
        case Target::Seek:
            return;
    }
}

// A drag keeps the bar alive even when the pointer leaves the band. A seek drag only records x
// here; the volume is set at once.
void Controls::pointerMoved(double x, double y, double now) {
    lastMotion = now;
    pointerX = x;
    pointerY = y;
    if (bar.band.contains(x, y) || dragging || draggingVolume) show(now);
    if (dragging) dragX = x;
    if (draggingVolume) player.setVolume(bar.volumeAt(x));
}

void Controls::pointerPressed(double x, double y, int clicks, double now) {
    // Resolved before show(now), because show makes the bar opaque: a click where a faded bar lies
    // must still count as a click on the picture.
    const Target target = targetAt(x, y, now);
    show(now);
    lastMotion = now;
    pointerX = x;
    pointerY = y;
    // A click anywhere closes the help, and does nothing else.
    if (player.helpShown()) {
        player.closeHelp();
        return;
    }
    if (target == Target::Volume) {
        draggingVolume = true;
        player.setMuted(false);
        player.setVolume(bar.volumeAt(x));
        return;
    }
    if (target == Target::Picture) {
        if (clicks == 1) {
            if (const auto action = actionForGesture(Gesture::Click)) player.perform(*action);
        } else if (clicks == 2) {
            // The first click paused or resumed; a double-click leaves the playing alone.
            if (const auto action = actionForGesture(Gesture::Click)) player.perform(*action);
            // Performing TogglePause a second time cancels the first click's, leaving just the
            // fullscreen switch. A third or later click does nothing.
            if (const auto action = actionForGesture(Gesture::DoubleClick)) {
                player.perform(*action);
            }
        }
        return;
    }
    if (target == Target::Seek) {
        dragging = true;
        dragX = x;
        return;
    }
    press(target);
}

// The seek uses the release position, not dragX. A release with no seek drag, such as the end of a
// volume drag, asks nothing of the player.
void Controls::pointerReleased(double x, double /*y*/, double now) {
    draggingVolume = false;
    if (!dragging) return;
    dragging = false;
    show(now);
    player.seekTo(bar.timeAt(x));
}

void Controls::pointerDoubleClicked(double x, double y, double now) {
    // The two presses have already brought the bar up, so a spot on the bar is a button by now and
    // is turned away here.
    if (targetAt(x, y, now) != Target::Picture) return;
    if (const auto action = actionForGesture(Gesture::DoubleClick)) player.perform(*action);
}

void Controls::wheel(int notches) {
    // Over the volume controls of a bar on screen, the wheel is theirs.
    if (bar.mute.contains(pointerX, pointerY) || bar.volume.contains(pointerX, pointerY)) {
        const Action step = notches > 0 ? Action::VolumeUp : Action::VolumeDown;
        // One action per notch, so 3 notches are 3 steps, and 0 notches perform nothing whichever
        // direction was chosen.
        for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) player.perform(step);
        return;
    }
    const Gesture gesture = notches > 0 ? Gesture::WheelUp : Gesture::WheelDown;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        if (const auto action = actionForGesture(gesture)) player.perform(*action);
    }
}

void Controls::touchDown(double x, double y, double now) {
    if (player.helpShown()) {
        player.closeHelp();
        touchShowsOnly = true;
        touched = Target::None;
        show(now);
        return;
    }
    // Has to be read before show(now) below, which would make the bar look visible already. The
    // flag then makes touchUp ignore this finger, so the first tap only reveals the bar.
    touchShowsOnly = barOpacity(now) <= 0.0;
    touched = touchShowsOnly ? Target::Picture : targetAt(x, y, now);
    touchX = x;
    touchY = y;
    show(now);
    if (touched == Target::Seek) {
        dragging = true;
        dragX = x;
    }
    if (touched == Target::Volume) {
        draggingVolume = true;
        player.setMuted(false);
        player.setVolume(bar.volumeAt(x));
    }
}

void Controls::touchMoved(double x, double y, double now) {
    show(now);
    if (draggingVolume) {
        player.setVolume(bar.volumeAt(x));
        return;
    }
    if (dragging) {
        dragX = x;
        return;
    }
    const double slop = tapSlopCss * bar.cssPixel;
    // Measured on each axis separately: at cssPixel 2 a finger may move 24 pixels across and 24
    // down and still tap. Once cleared, the target stays cleared even if the finger comes back.
    if (std::abs(x - touchX) > slop || std::abs(y - touchY) > slop) touched = Target::None;
}

void Controls::touchUp(double x, double /*y*/, double now) {
    show(now);
    if (draggingVolume) {
        draggingVolume = false;
        touched = Target::None;
        return;
    }
    if (dragging) {
        dragging = false;
        touched = Target::None;
        player.seekTo(bar.timeAt(x));
        return;
    }
    // Taken and cleared before acting, so no target is left over for the next finger.
    const Target target = touched;
    touched = Target::None;
    if (touchShowsOnly) return;
    if (target == Target::Picture) {
        if (const auto action = actionForGesture(Gesture::Tap)) player.perform(*action);
        return;
    }
    press(target);
}

// Fully opaque for 2 seconds after the last activity, then linear over 0.4: at 2.1 seconds idle is
// 0.1 and the result 0.75. A drag holds it at 1 however long the pointer rests.
double Controls::barOpacity(double now) const {
    if (dragging || draggingVolume) return 1.0;
    const double idle = now - lastActivity - controlsIdleSeconds;
    if (idle <= 0.0) return 1.0;
    return std::max(0.0, 1.0 - idle / controlsFadeSeconds);
}

// Follows lastMotion, which the mouse handlers alone set, so a touch brings up the bar without
// bringing back the cursor.
bool Controls::cursorVisible(double now) const {
    return dragging || now - lastMotion < controlsIdleSeconds;
}

bool Controls::needsFrames(double now) const { return barOpacity(now) > 0.0 || cursorVisible(now); }

std::optional<double> Controls::dragTime() const {
    if (!dragging) return std::nullopt;
    return bar.timeAt(dragX);
}

// While dragging, dragX counts wherever the pointer is. Otherwise the bar must be visible and the
// mouse over the seek box, which is taller than the track and a little wider, so near its ends the
// time clamps.
std::optional<double> Controls::pointedTime(double now) const {
    if (dragging) return bar.timeAt(dragX);
    if (barOpacity(now) <= 0.0 || !bar.seek.contains(pointerX, pointerY)) return std::nullopt;
    return bar.timeAt(pointerX);
}

}  // namespace quorvane
