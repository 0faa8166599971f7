#pragma once

// The pointer and touch controls, once for every front end: the control bar along the bottom
// of the band (play/pause, the time, a seek bar with the scene starts, the overlay, fullscreen
// and, in the page, exit), when it shows and fades, when the cursor hides, and what a click, a
// double-click, the wheel, a tap or a drag asks of the player. Positions are the drawable's
// pixels, top row 0; times are the front end's seconds (any steady clock).

#include <optional>

#include "player/Player.h"

namespace quorvane {

struct Box {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    bool contains(double px, double py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// The drawable's edges that something of the screen covers (a phone's notch, its rounded
// corners, the home indicator), in drawable pixels.
struct Insets {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    friend bool operator==(const Insets&, const Insets&) = default;
};

// Where the bar and its targets are in a drawable of the given size. `cssPixel` is the size of
// a CSS pixel in drawable pixels (on the desktop the output's scale, 1 unless it is a HiDPI
// one): the targets are 48 of them high, above the 44 a finger needs. The bar keeps out of
// `safeArea`'s insets: a target there could not be seen or touched.
struct BarLayout {
    Box band;  // the picture
    Box bar;   // the strip along the bottom of the band
    // From the left: play/pause, mute, the volume slider and the time (neither in a narrow
    // band), the seek bar; from the right: exit (empty without one), fullscreen, overlay.
    Box playPause, mute, volume, time, seek, overlay, fullscreen, exit;
    Box track;        // the seek bar's line, inside `seek`
    Box volumeTrack;  // the volume slider's line, inside `volume`
    double cssPixel = 1.0;

    // The piece's time under x on the seek bar, within 0..demoEndTime.
    double timeAt(double x) const;
    double xAt(double t) const;
    // The volume under x on the slider, 0..1, and where a level lies on it.
    double volumeAt(double x) const;
    double xAtVolume(double level) const;
};
BarLayout barLayout(int drawableWidth, int drawableHeight, double cssPixel, bool withExit,
                    const Insets& safeArea = {});

// How long the bar and the cursor stay after the last motion, and how long the bar then takes
// to fade.
inline constexpr double controlsIdleSeconds = 2.0;
inline constexpr double controlsFadeSeconds = 0.4;

class Controls {
  public:
    // `withExit`: the bar has an exit button (the page; the desktop has its window's close).
    Controls(Player& player, bool withExit);

    // The drawable's size; call before events when it may have changed.
    void setView(int drawableWidth, int drawableHeight, double cssPixel = 1.0,
                 const Insets& safeArea = {});
    const BarLayout& layout() const { return bar; }

    // The mouse. `clicks` counts a double-click's second press as 2.
    void pointerMoved(double x, double y, double now);
    void pointerPressed(double x, double y, int clicks, double now);
    void pointerReleased(double x, double y, double now);
    // A double-click reported on its own (the browser's), after the two presses it is made
    // of: those paused and resumed; this switches fullscreen when it was on the picture.
    void pointerDoubleClicked(double x, double y, double now);
    // Wheel notches, positive away from the person: the volume over the volume controls,
    // else seeks.
    void wheel(int notches);
    // A finger. A tap shows the controls; once they show, a tap on the picture pauses or
    // resumes and a tap on a button presses it. A drag that starts on the seek bar seeks on
    // release.
    void touchDown(double x, double y, double now);
    void touchMoved(double x, double y, double now);
    void touchUp(double x, double y, double now);

    // 1 while the bar shows, 0 once it has faded.
    double barOpacity(double now) const;
    bool cursorVisible(double now) const;
    // True while the bar is showing or fading or the cursor has still to hide: the front end
    // draws (and wakes) until then.
    bool needsFrames(double now) const;
    // While the seek bar is dragged: the time under the pointer.
    std::optional<double> dragTime() const;
    // The time under the pointer while it rests on the seek bar or drags it, for the time
    // and the preview shown above the bar.
    std::optional<double> pointedTime(double now) const;

  private:
    enum class Target { None, Picture, PlayPause, Mute, Volume, Seek, Overlay, Fullscreen, Exit };
    Target targetAt(double x, double y, double now) const;
    void press(Target target);
    void show(double now) { lastActivity = now; }

    Player& player;
    bool withExit;
    BarLayout bar;
    double lastActivity = -1e9;  // the bar shows until controlsIdleSeconds after it
    double lastMotion = -1e9;    // so does the cursor
    bool dragging = false;
    double dragX = 0.0;
    bool draggingVolume = false;
    // Where the mouse was last, for what the wheel and the hover act on.
    double pointerX = -1.0, pointerY = -1.0;
    // A finger that went down on a target, and whether it has left it since.
    Target touched = Target::None;
    bool touchShowsOnly = false;
    double touchX = 0.0, touchY = 0.0;
};

}  // namespace quorvane
