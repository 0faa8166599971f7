#pragma once

#include <string>

#include "app/DemoMessageLoop.h"
#include "app/DisplaySettings.h"
#include "platform/Window.h"

namespace quorvane {

class DemoMusic;
class Sequencer;

// The one window the piece is shown in, owner of the OpenGL context. It is the loop's idle
// handler (every idle step renders a frame) and its message handler (a close request releases
// sound, display mode and context).
class DemoWindow final : public IdleHandler, public MessageHandler {
  public:
    // `music` stops first when the window closes and its clock times the frames.
    DemoWindow(std::string title, const DisplaySettings& settings, Sequencer& sequencer,
               DemoMusic& music);

    // Display mode, window, context, extension check, viewport and a first black frame.
    // Attaches itself to `loop`. False on failure (after its own message, if any).
    bool createWindow(DemoMessageLoop& loop);
    // Stops the sound, restores the display mode, releases the context and posts the quit
    // (code 0, or 1 when the window was destroyed by another program). Runs once: a second
    // close request before the quit changes nothing.
    void releaseResources();
    void destroyWindow();

    void handleMessage(const platform::Event& event) override;
    void onIdle() override { renderFrame(); }
    void renderFrame();

    const DisplaySettings& displaySettings() const { return settings; }
    platform::GlWindow& glWindow() { return window; }

  private:
    std::string title;
    DisplaySettings settings;
    platform::GlWindow window;
    Sequencer& sequencer;
    DemoMusic& music;
    bool released = false;
    int exitCode = 0;  // 1 when the window was destroyed from outside
};

}  // namespace quorvane
