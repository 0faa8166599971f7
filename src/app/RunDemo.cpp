#include "app/RunDemo.h"

#include <cstdio>
#include <exception>

#include "app/DemoMessageLoop.h"
#include "app/DemoWindow.h"
#include "app/SettingsDialog.h"
#include "piece/DemoScript.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

namespace quorvane {

namespace {

// Ends a run that stopped after the window opened: sound, display mode and context go first,
// then the effects, then the window.
void abandonRun(DemoWindow& window, Sequencer& sequencer) {
    window.releaseResources();
    sequencer.teardown();
    window.destroyWindow();
}

}  // namespace

int runDemo() {
    SettingsDialog dialog;
    const platform::DialogResult chosen = dialog.doModal();
    if (chosen == platform::DialogResult::Unavailable) {
        std::fprintf(stderr, "quorvane: no display available\n");
        return 0;
    }
    if (chosen != platform::DialogResult::Run) return 0;
    const DisplaySettings settings = dialog.displaySettings();

    if (!platform::initVideo(false)) {
        std::fprintf(stderr, "quorvane: no display available\n");
        return 0;
    }
    DemoMessageLoop loop;
    Sequencer& sequencer = demoSequencer();
    auto window =
        std::make_unique<DemoWindow>("q u o r v a n e", "data/quorvane.ogg", settings, sequencer);
    window->readMusicFile();
    if (!window->createWindow(loop)) {
        window.reset();
        platform::quitVideo();
        return 0;
    }
    try {
        initSequencer(sequencer);
    } catch (const std::exception& e) {
        platform::showErrorBox(e.what());
        abandonRun(*window, sequencer);
        window.reset();
        platform::quitVideo();
        return 0;
    }
    if (const char* failure = window->startSound()) {
        platform::showErrorBox(failure);
        abandonRun(*window, sequencer);
        window.reset();
        platform::quitVideo();
        return 0;
    }
    window->startPlayback();
    const int result = loop.run();
    sequencer.teardown();
    window->destroyWindow();
    window.reset();
    platform::quitVideo();
    return result;
}

}  // namespace quorvane
