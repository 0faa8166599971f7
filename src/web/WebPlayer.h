#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/Viewport.h"
#include "piece/Piece.h"
#include "platform/Sound.h"
#include "player/DisplaySettings.h"
#include "player/MediaRemote.h"
#include "player/Player.h"
#include "player/Screen.h"
#include "web/PagePiece.h"

namespace quorvane::web {

// The size of the canvas's drawing buffer for a canvas shown cssWidth x cssHeight: the window's
// shape, at the scale where the band is as wide as the chosen resolution's band. A width of 0
// ("fit") takes the canvas's device pixels, devicePixelRatio of them per CSS pixel.
void drawingBufferSize(double cssWidth, double cssHeight, const DisplaySettings& settings,
                       double devicePixelRatio, int& width, int& height);

// The player's front end in the page: the WebGL 2 context on the canvas, the music, the
// browser's animation-frame loop, and its keys, mouse and touches turned into the player's
// actions; its screen draws the control bar and the overlay over the picture.
class WebPlayer final : private Stage, private MusicOutput {
  public:
    static WebPlayer& instance();

    // Opens the context and builds the effects ahead of Run, so that Run itself starts at
    // once; false after showing a message in the page. Nothing to do while the piece runs.
    bool prepare();
    // prepare in steps, none long: 0 while there is more to do, 1 once prepared (or running),
    // -1 after a message.
    int prepareStep();
    // Starts the piece with the form's choices: the sound `audioDelayMs` later than the picture
    // (within cli::maxAudioDelayMs), the music at `volumePercent` (0..100), and looping at the
    // end when asked; false after showing a message in the page.
    bool run(const DisplaySettings& settings, double audioDelayMs, int volumePercent = 100,
             bool loop = false);
    // Ends the piece: music off, effects gone, the form shown again.
    void end();
    bool running() const { return isRunning; }

    // One animation frame of the running piece.
    void frame();
    // A key pressed while the piece runs; true when it was ours.
    bool key(const char* code, bool alt);
    // An action of the page's Media Session (a lock screen's, the media keys'), by its name
    // ("play", "seekto"...): `value` is the time of seekto and the offset of seekbackward and
    // seekforward (0: the seek keys' step).
    void mediaAction(const char* action, double value);
    // The mouse and fingers on the canvas, at CSS pixels from its top left corner.
    void pointerMoved(double x, double y);
    void pointerPressed(double x, double y);
    void pointerReleased(double x, double y);
    void pointerDoubleClicked(double x, double y);
    // deltaY as the browser gives it, in its unit (0 pixels, 1 lines, 2 pages).
    void wheel(double deltaY, int unit);
    void touchDown(double x, double y);
    void touchMoved(double x, double y);
    void touchUp(double x, double y);

    // Test and benchmark hooks. frameAt draws the frame at t in a width x height buffer with
    // freshly built effects, as `quorvane-capture --at` does, and returns it as RGB, top row
    // first. benchFrame draws the next frame of one continuing run, starts the work ahead for
    // the frame at `next` (none when negative) as the page does after drawing, and waits for
    // the frame; benchPixels reads its picture, as frameAt returns it.
    const std::uint8_t* frameAt(double t, int width, int height);
    bool benchStart(int width, int height);
    const char* benchFrame(double t, double next);
    const std::uint8_t* benchPixels();
    std::uint64_t aheadPassesTaken() const { return piece.aheadPassesTaken(); }
    int aheadPassesOutstanding() const { return piece.aheadPassesOutstanding(); }
    // Main-thread time of the last benchFrame's drawing, before the wait for the GPU.
    double benchDrawMs() const { return drawMs; }
    // The running piece's time, and the music's heard position, in seconds (-1 when it does
    // not run).
    double demoTime();
    double heardTime() const;
    // The clock follows what is heard since the last start, seek or resume.
    bool soundAligned() const;
    // Where the bar's targets lie now, and the drawing buffer's pixels a CSS pixel; null
    // while the piece does not run.
    const BarLayout* barTargets();
    double cssPixel() const { return screen ? screen->getView().pixelScale : 1.0; }

  private:
    WebPlayer() = default;
    // The context and the fixed-function layer, once; false after a message.
    bool openContext();
    void resize(int width, int height);
    // The letterboxed band of the drawing buffer as GL's viewport, where the piece draws.
    void setBandViewport();
    // The drawing buffer as it is now, told to the screen: its pixels per CSS pixel, so the
    // controls' layout follows the buffer, and whether the page is fullscreen.
    const ScreenView& takeView();
    // The screen, with a pointer or finger at CSS pixels x, y turned into the buffer's.
    Controls& controlsAt(double& x, double& y);
    void showCursor(double now);
    // Tells the page's Media Session what it shows, when that changed.
    void tellMediaSession();
    // The safe-area insets of the canvas in the drawing buffer's pixels, `scale` of them a CSS
    // pixel.
    static Insets drawableSafeArea(double scale);
    // The live region says whether the piece plays or is paused, and where, when that changes.
    void announceState(double t);

    // What the player asks of the page.
    void seekPiece(double t, double fps) override;
    const std::vector<std::int32_t>& activeRows() const override { return piece.activeRows(); }
    void setTitle(const char* text) override;
    void toggleFullscreen() override;
    void setVolume(double gain) override { sound.setVolume(music, gain); }
    void close() override { end(); }
    // The music stream as the clock drives it; a pause suspends the page's audio output.
    void setPosition(double seconds) override;
    void play() override;
    void pause() override;
    double position() const override { return sound.position(music); }
    double length() const override { return sound.length(music); }

    DisplaySettings settings;
    Piece piece;
    platform::SoundSystem sound;
    platform::SoundSystem::Stream music = 0;
    std::vector<std::uint8_t> musicBytes;
    std::unique_ptr<MusicClock> clock;
    std::unique_ptr<Player> player;
    std::unique_ptr<MediaRemote> remote;
    // What the Media Session was told last.
    MediaStatus toldMedia;
    bool mediaTold = false;
    std::unique_ptr<Screen> screen;
    double wheelDelta = 0.0;
    bool contextOpen = false;
    bool prepared = false;  // the piece is built and nothing has drawn with it yet
    std::unique_ptr<PagePreparation> preparation;  // while prepareStep builds it
    bool isRunning = false;
    // The music was started again: the clock aligns once more when it is really heard.
    bool alignWhenHeard = false;
    int bufferWidth = 0;
    int bufferHeight = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<char> rowsText;
    double drawMs = 0.0;
    // The moment the next frame's work was started ahead for (negative: none), and when the
    // last frame began (seconds of the page's clock).
    double aheadTime = -1.0;
    double drawnTime = -1.0;  // the moment of the last frame drawn while playing
    double lastFrameAt = 0.0;
    double framePace = 0.0;  // the mean interval of the last frames, seconds
    std::string announced;   // what the live region says
};

}  // namespace quorvane::web
