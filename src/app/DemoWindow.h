#pragma once

#include <cstdint>
#include <string>

#include "app/DemoMessageLoop.h"
#include "app/FramePacer.h"
#include "gl/ScaledFrame.h"
#include "platform/Window.h"
#include "player/DisplaySettings.h"
#include "player/Player.h"
#include "player/Screen.h"

namespace quorvane {

class DemoMusic;
class Piece;

// The one window the piece is shown in, owner of the OpenGL context: the player's desktop front
// end. It is the loop's idle handler (every idle step renders the frame the player asks for) and
// its message handler (a close request releases sound and context; keys, the pointer and touch
// become the player's actions). Over the picture its screen draws the control bar and the
// overlay.
class DemoWindow final : public IdleHandler, public MessageHandler, private Stage {
  public:
    // `music` stops first when the window closes and its clock times the frames.
    DemoWindow(std::string title, const DisplaySettings& settings, Piece& piece, DemoMusic& music);

    // Window, context, extension check and a first black frame, shown at once, on the chosen
    // monitor. Fullscreen is borderless at the desktop's mode; the piece is drawn at the chosen
    // size and scaled ("desktop": at the monitor's own pixels). Swaps wait for the display
    // unless the settings say otherwise. Attaches itself to `loop`. False on failure (after its
    // own message, if any).
    bool createWindow(DemoMessageLoop& loop);
    // Stops the sound, releases the context and posts the quit (code 0, or 1 when the window
    // was destroyed by another program). Runs once: a second close request before the quit
    // changes nothing.
    void releaseResources();
    void destroyWindow();

    void handleMessage(const platform::Event& event) override;
    // Draws the frame the player asks for; where the display does not pace the swaps, waits
    // (sleeping) until the frame's turn first, so no more frames are drawn than it shows.
    bool onIdle() override;
    void renderFrame();

    // Puts the piece, the music and the clock at `t` seconds (a paused piece stays paused): the
    // next frame is the one a run from 0 shows at t.
    void seekTo(double t) { player.seekTo(t); }
    // The player behind the window, for what the run sets up and the desktop's media controls.
    Player& getPlayer() { return player; }

    const DisplaySettings& displaySettings() const { return settings; }
    platform::GlWindow& glWindow() { return window; }
    // The swap interval asked for and found in force after createWindow: -1 adaptive vsync,
    // 1 vsync, 0 none.
    int swapInterval() const { return swapIntervalInForce; }
    const FramePacer& framePacer() const { return pacer; }
    std::uint64_t framesShown() const { return frames; }

  private:
    // The size the next frame is drawn at; scaled when that is not the window's.
    struct FrameSize {
        int width = 0, height = 0;
        bool scaled = false;
    };
    FrameSize frameSize(const ScreenView& view) const;
    // The drawable as it is now, told to the screen; asked of the window once a frame.
    const ScreenView& takeView();
    void drawPicture(double t, const ScreenView& view);
    // Redraws a paused picture from its kept copy with the bar over it.
    void renderHudOnly(double now);
    void pointerEvent(const platform::Event& event, double now);
    void showCursor(double now);

    // What the player asks of the window.
    void seekPiece(double t, double fps) override;
    const std::vector<std::int32_t>& activeRows() const override;
    void setTitle(const char* text) override;
    void toggleFullscreen() override;
    void setVolume(double gain) override;
    void close() override;

    std::string title;
    DisplaySettings settings;
    platform::GlWindow window;
    Piece& piece;
    DemoMusic& music;
    Player player;
    Screen screen;
    ScaledFrame scaled;
    FramePacer pacer;
    int swapIntervalInForce = 0;
    std::uint64_t frames = 0;
    // "desktop": drawn at the monitor's own pixels, never scaled.
    bool desktopSize = false;
    bool canScale = false;
    bool released = false;
    int exitCode = 0;  // 1 when the window was destroyed from outside
};

}  // namespace quorvane
