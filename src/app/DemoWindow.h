#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/DemoClock.h"
#include "app/DemoMessageLoop.h"
#include "app/DisplaySettings.h"
#include "platform/Sound.h"
#include "platform/Window.h"

namespace quorvane {

class Sequencer;

// Where the music starts, in seconds; also the basis of the clock's alignment.
inline constexpr double startOffset = 0.0;
// The sound output's rate in Hz.
inline constexpr int musicFrequency = 44100;

// The one window the piece is shown in, owner of the OpenGL context, the music bytes and the
// demo clock. It is the loop's idle handler: every idle step renders a frame.
class DemoWindow final : public MessageFilter, public IdleHandler, public MessageHandler {
  public:
    DemoWindow(std::string title, std::string musicFileName, const DisplaySettings& settings,
               Sequencer& sequencer);

    // Display mode, window, context, extension check, viewport and a first black frame.
    // Attaches itself to `loop`. False on failure (after its own message, if any).
    bool createWindow(DemoMessageLoop& loop);
    // Stops the sound, restores the display mode, releases the context and posts the quit
    // (code 0, or 1 when the window was destroyed by another program). Runs once: a second
    // close request before the quit changes nothing.
    void releaseResources();
    void destroyWindow();

    // Music and clock, in the order the run calls them.
    // Reads the music file whole; a file that cannot be read whole counts as missing.
    void readMusicFile();
    // Opens the sound output (the default device, else the silent one) and creates the music
    // stream. Null on success, else the message to show.
    const char* startSound();
    // Starts the output, puts the music at the start offset, shows the window, plays the
    // music and aligns the clock with it.
    void startPlayback();
    // Aligns the clock once with the music's play position (plus `offset` seconds).
    void syncClockToMusic(float offset);
    // Stops all sound and releases the stream; the music bytes may go afterwards.
    void stopSound();

    bool preTranslateMessage(const platform::Event& event) override;
    void handleMessage(const platform::Event& event) override;
    void onIdle() override { renderFrame(); }
    void renderFrame();

    const DisplaySettings& displaySettings() const { return settings; }
    DemoClock& demoClock() { return clock; }
    platform::GlWindow& glWindow() { return window; }
    // For measuring only: frames read the clock, never the sound.
    double musicPosition() const { return sound.position(musicStream); }
    const platform::SoundSystem& soundSystem() const { return sound; }
    bool hasMusic() const { return musicData != nullptr; }
    std::int32_t musicFileSize() const { return musicSize; }

  private:
    std::string title;
    DisplaySettings settings;
    platform::GlWindow window;
    std::string musicFileName;
    std::unique_ptr<std::uint8_t[]> musicData;
    std::int32_t musicSize = 0;
    // After the music bytes: the stream reads from them until the sound system is gone.
    platform::SoundSystem sound;
    platform::SoundSystem::Stream musicStream = 0;
    DemoClock clock;
    Sequencer& sequencer;
    bool released = false;
    int exitCode = 0;  // 1 when the window was destroyed from outside
};

}  // namespace quorvane
