#include "app/RunDemo.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/DemoMessageLoop.h"
#include "app/DemoMusic.h"
#include "app/DemoWindow.h"
#include "app/PlayerOptions.h"
#include "app/SettingsDialog.h"
#include "piece/DemoScript.h"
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
    VideoSession() : started(platform::initVideo(false)) {}
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;
    ~VideoSession() {
        if (started) platform::quitVideo();
    }
    bool ok() const { return started; }

  private:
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
        if (chosen != platform::DialogResult::Run) return played;
        settings = dialog.displaySettings();
    }

    VideoSession video;
    if (!video.ok()) {
        std::fprintf(stderr, "quorvane: no display available\n");
        return couldNotRun;
    }
    DemoMessageLoop loop;
    DemoMusic music("data/quorvane.ogg");
    Sequencer sequencer;
    DemoWindow window("q u o r v a n e", settings, sequencer, music);
    // However the run ends: sound, display mode and context go first, then the effects (memory
    // only), then the window. Each step does nothing when there is nothing left to release.
    const ScopeExit cleanUp([&] {
        window.releaseResources();
        sequencer.teardown();
        window.destroyWindow();
    });

    music.readMusicFile();
    if (!window.createWindow(loop)) return couldNotRun;
    try {
        initSequencer(sequencer);
    } catch (const std::exception& e) {
        platform::showErrorBox(e.what());
        return couldNotRun;
    }
    if (const char* failure = music.startSound()) {
        platform::showErrorBox(failure);
        return couldNotRun;
    }
    music.startPlayback();
    if (options.start > 0.0) window.seekTo(options.start);
    return loop.run();
}

}  // namespace quorvane
