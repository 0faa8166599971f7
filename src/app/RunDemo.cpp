#include "app/RunDemo.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "app/DemoMessageLoop.h"
#include "app/DemoMusic.h"
#include "app/DemoWindow.h"
#include "app/MediaControls.h"
#include "app/PlayerOptions.h"
#include "app/ScreenSaverGuard.h"
#include "app/SettingsDialog.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "piece/Piece.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

namespace quorvane {

namespace {

// Runs `action` when the scope ends, however it ends.
template <class Action>
class ScopeExit {
  public:
    explicit ScopeExit(Action action_) : action(std::move(action_)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { action(); }

  private:
    Action action;
};

// SDL's video subsystem for the length of the run.
class VideoSession {
  public:
    VideoSession() : started(platform::initVideo(false, &whyNot)) {}
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;
    ~VideoSession() {
        if (started) platform::quitVideo();
    }
    bool ok() const { return started; }
    // Why video could not start, where there is more to say than that there is no display.
    const std::string& reason() const { return whyNot; }

  private:
    std::string whyNot;
    bool started;
};

}  // namespace

int runDemo(const PlayerOptions& options) {
    DisplaySettings settings = options.displaySettings();
    if (!options.skipsDialog()) {
        SettingsDialog dialog;
        const platform::DialogResult chosen = dialog.doModal();
        if (chosen == platform::DialogResult::Unavailable) {
            std::fprintf(stderr, "quorvane: no display available\n");
            return couldNotRun;
        }
        if (chosen == platform::DialogResult::NoSeat) {
            std::fprintf(stderr,
                         "quorvane: the display offers no seat (no keyboard, no pointer) to "
                         "answer the settings dialog with\n");
            return couldNotRun;
        }
        if (chosen != platform::DialogResult::Run) return played;
        settings = dialog.displaySettings();
    }

    VideoSession video;
    if (!video.ok()) {
        std::fprintf(stderr, "quorvane: %s\n",
                     video.reason().empty() ? "no display available" : video.reason().c_str());
        return couldNotRun;
    }
    // Only now is it known how many monitors there are.
    const int monitors = static_cast<int>(platform::monitors().size());
    if (settings.display >= monitors) {
        return cli::refuse(
            "quorvane",
            "--display " + std::to_string(settings.display) + ": there is no such monitor (" +
                (monitors == 1 ? std::string("only 0") : "0 to " + std::to_string(monitors - 1)) +
                ")");
    }
    DemoMessageLoop loop;
    DemoMusic music(musicPath);
    Piece piece;
    DemoWindow window(pieceTitle, settings, piece, music);
    Player& player = window.getPlayer();
    // Before the sound starts, so it is never heard louder than asked.
    player.setVolume(options.volume / 100.0);
    player.setLoop(options.loop);
    // However the run ends: sound, display mode and context go first, then the effects (memory
    // only), then the window. Each step does nothing when there is nothing left to release.
    const ScopeExit cleanUp([&] {
        window.releaseResources();
        piece.teardown();
        window.destroyWindow();
    });

    music.readMusicFile();
    if (!window.createWindow(loop)) return couldNotRun;
    try {
        piece.build();
    } catch (const std::exception& e) {
        platform::showErrorBox(e.what());
        return couldNotRun;
    }
    if (const char* failure = music.startSound()) {
        platform::showErrorBox(failure);
        return couldNotRun;
    }
    music.musicClock().setAudioDelay(options.audioDelay);
    if (options.verbose) music.reportAlignments();
    music.startPlayback();
    if (options.start > 0.0) window.seekTo(options.start);
    MediaControls media(player, window.glWindow());
    ScreenSaverGuard screenSaver(player);
    loop.addIdleHandler(&media);
    loop.addIdleHandler(&screenSaver);
    media.start();
    return loop.run();
}

}  // namespace quorvane
