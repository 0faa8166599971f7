#pragma once

#include <string>

#include "app/DemoMessageLoop.h"
#include "app/DisplaySettings.h"
#include "gl/ScaledFrame.h"
#include "platform/Window.h"

namespace quorvane {

class DemoMusic;
class Sequencer;

// The one window the piece is shown in, owner of the OpenGL context. It is the loop's idle
// handler (every idle step renders a frame) and its message handler (a close request releases
// sound and context; the keys pause, seek and switch fullscreen).
class DemoWindow final : public IdleHandler, public MessageHandler {
  public:
    // `music` stops first when the window closes and its clock times the frames.
    DemoWindow(std::string title, const DisplaySettings& settings, Sequencer& sequencer,
               DemoMusic& music);

    // Window, context, extension check and a first black frame, shown at once. Fullscreen is
    // borderless at the desktop's mode; the piece is drawn at the chosen size and scaled.
    // Attaches itself to `loop`. False on failure (after its own message, if any).
    bool createWindow(DemoMessageLoop& loop);
    // Stops the sound, releases the context and posts the quit (code 0, or 1 when the window
    // was destroyed by another program). Runs once: a second close request before the quit
    // changes nothing.
    void releaseResources();
    void destroyWindow();

    void handleMessage(const platform::Event& event) override;
    bool onIdle() override;
    void renderFrame();

    // Puts the piece, the music and the clock at `t` seconds (a paused piece stays paused): the
    // next frame is the one a run from 0 shows at t.
    void seekTo(double t);

    const DisplaySettings& displaySettings() const { return settings; }
    platform::GlWindow& glWindow() { return window; }

  private:
    // The size the next frame is drawn at; scaled when that is not the window's.
    struct FrameSize {
        int width = 0, height = 0;
        bool scaled = false;
    };
    FrameSize frameSize() const;
    // The effects' state as a run from 0 has it at t.
    void seekPiece(double t);
    void drawPicture(double t);
    void showTimeInTitle(double t);
    void toggleFullscreen();

    std::string title;
    DisplaySettings settings;
    platform::GlWindow window;
    Sequencer& sequencer;
    DemoMusic& music;
    ScaledFrame scaled;
    bool canScale = false;
    // A paused piece draws only when something changed.
    bool redraw = true;
    // Once the person has paused or sought, the title tells the time and the rows drawn.
    bool timeInTitle = false;
    std::string shownTitle;
    bool released = false;
    int exitCode = 0;  // 1 when the window was destroyed from outside
};

}  // namespace quorvane
