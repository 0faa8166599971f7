#pragma once

// Everything drawn over the picture, once for every host: the control bar and its controls,
// the cursor's hiding, the study overlay and its frame times. A host says what its drawable is
// like (ScreenView), hands over its pointer and touches in drawable pixels and its frames'
// times, and shows or hides the cursor when told; the screen lays out (ScreenLayout) and draws
// (HudPainter). The desktop window and the page run it with a player; the capture tool has it
// draw the overlay alone.

#include <cstdint>
#include <optional>
#include <vector>

#include "player/Controls.h"
#include "player/HudDrawing.h"
#include "player/Overlay.h"
#include "player/Player.h"
#include "player/ScreenLayout.h"

namespace quorvane {

class Screen {
  public:
    // A player's screen: the bar with an exit button when `withExit` (the page; the desktop
    // has its window's close), the overlay when the person asks for it.
    Screen(Player& player, bool withExit);
    // The capture tool's: the overlay over every frame, no bar and no pointer.
    explicit Screen(const SceneList& scenes);
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The drawable the next frame or event is for. Ask the window once a frame, not per use.
    void setView(const ScreenView& view);
    const ScreenView& getView() const { return view; }
    // What is drawn for the piece at `t` over the current view.
    ScreenLayout layout() const;

    // The time the last frame's picture took, for the overlay's graph; and, where the host
    // knows it, the interval since the frame before reached the screen.
    void addFrameTime(double milliseconds) { frameTimes.add(milliseconds); }
    void addFrameInterval(double milliseconds) { intervals.add(milliseconds); }

    // Over the picture just drawn of the piece at `t`, with `rows` drawn: the overlay when it
    // shows, then the bar while it shows. A paused picture is kept first, so the bar can
    // fade over it later without the piece.
    void drawOver(double t, double now, const std::vector<std::int32_t>& rows);
    // A paused picture again from its kept copy, with the overlay and the bar over it; false
    // (nothing drawn) when none was kept for this view: the host then draws a whole frame.
    bool drawKept(double now, const std::vector<std::int32_t>& rows);
    // The host keeps drawing while this is true, even with the piece paused: the bar shows,
    // fades or has still to be drawn away, or the cursor has still to hide.
    bool needsFrames(double now) const;
    // Whether the cursor is to show, when that changed since the last call (the host starts
    // with it shown).
    std::optional<bool> cursorChange(double now);

    // The pointer and touch, in drawable pixels (Controls.h says what each does).
    Controls& getControls() { return *controls; }

    // Forgets the GL objects without deleting them: the context is gone or going.
    void forget() { hud.forget(); }

    // How long a mark stays after what it tells of, and how long it then fades.
    static constexpr double markSeconds = 0.6;
    static constexpr double levelSeconds = 1.2;
    static constexpr double markFadeSeconds = 0.3;

  private:
    void drawHud(double t, double now, const std::vector<std::int32_t>& rows);
    // The marks the player's changes since the last frame call for.
    MarkState marksAt(double t, double now);

    Player* player = nullptr;  // none in the capture
    const SceneList& scenes;
    std::optional<Controls> controls;
    bool withExit = false;
    ScreenView view;
    HudPainter hud;
    FrameTimes frameTimes;
    FrameTimes intervals;
    bool cursorShown = true;
    // The bar is on screen: one more frame takes it away once it has faded.
    bool barOnScreen = false;
    // What the marks last saw of the player, and until when each shows.
    bool seen = false;
    bool seenPaused = false;
    double seenVolume = 1.0;
    bool seenMuted = false;
    double flashSince = -1e9, levelSince = -1e9;
    bool marksOnScreen = false;
};

}  // namespace quorvane
