#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/DemoClock.h"
#include "app/DemoMessageLoop.h"
#include "app/DisplaySettings.h"
#include "platform/Window.h"

namespace quorvane {

class Sequencer;

// The one window the piece is shown in, owner of the OpenGL context, the music bytes and the
// demo clock. It is the loop's idle handler: every idle step renders a frame.
class DemoWindow final : public MessageFilter, public IdleHandler, public MessageHandler {
  public:
    DemoWindow(std::string title, std::string musicFileName, const DisplaySettings& settings,
               Sequencer& sequencer);

    // Display mode, window, context, extension check, viewport and a first black frame.
    // Attaches itself to `loop`. False on failure (after its own message, if any).
    bool createWindow(DemoMessageLoop& loop);
    // Stops the sound, restores the display mode, releases the context and posts the quit.
    // Runs once: a second close request before the quit changes nothing.
    void releaseResources();
    void destroyWindow();

    bool preTranslateMessage(const platform::Event& event) override;
    void handleMessage(const platform::Event& event) override;
    void onIdle() override { renderFrame(); }
    void renderFrame();

    const DisplaySettings& displaySettings() const { return settings; }
    DemoClock& demoClock() { return clock; }
    platform::GlWindow& glWindow() { return window; }

  private:
    std::string title;
    DisplaySettings settings;
    platform::GlWindow window;
    std::string musicFileName;
    std::unique_ptr<std::uint8_t[]> musicData;
    std::int32_t musicSize = 0;
    DemoClock clock;
    Sequencer& sequencer;
    bool released = false;
};

}  // namespace quorvane
