#include "app/RunDemo.h"

#include <cstdio>
#include <exception>

#include "app/DemoMessageLoop.h"
#include "app/DemoWindow.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "timeline/DemoScript.h"

namespace quorvane {

int runDemo() {
    const DisplaySettings settings;  // fullscreen, 640 x 480, 32 bits
    if (!platform::initVideo(false)) {
        std::fprintf(stderr, "quorvane: no display available\n");
        return 0;
    }
    DemoMessageLoop loop;
    Sequencer& sequencer = demoSequencer();
    auto window =
        std::make_unique<DemoWindow>("q u o r v a n e", "data/quorvane.ogg", settings, sequencer);
    if (!window->createWindow(loop)) {
        window.reset();
        platform::quitVideo();
        return 0;
    }
    try {
        initSequencer(sequencer);
    } catch (const std::exception& e) {
        platform::showErrorBox(e.what());
        window->releaseResources();
        window->destroyWindow();
        return 0;
    }
    const int result = loop.run();
    sequencer.teardown();
    window->destroyWindow();
    window.reset();
    platform::quitVideo();
    return result;
}

}  // namespace quorvane
