#include "app/DemoWindow.h"

#include <GL/gl.h>

#include "app/DemoMusic.h"
#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/Viewport.h"
#include "piece/DemoScript.h"
#include "platform/MessageBox.h"

namespace quorvane {

DemoWindow::DemoWindow(std::string title_, const DisplaySettings& settings_, Sequencer& sequencer_,
                       DemoMusic& music_)
    : title(std::move(title_)), settings(settings_), sequencer(sequencer_), music(music_) {}

bool DemoWindow::createWindow(DemoMessageLoop& loop) {
    int x = 0, y = 0;
    if (settings.fullscreen) {
        if (!platform::displayHasMode(settings.width, settings.height)) {
            platform::showErrorBox("Graphics mode not supported!");
            return false;
        }
    } else {
        // Client area centred in the usable area of the desktop.
        const platform::Rect work = platform::usableBounds();
        x = (work.x + work.x + work.w - settings.width) >> 1;
        y = (work.y + work.y + work.h - settings.height) >> 1;
    }
    if (!window.create(title.c_str(), x, y, settings.width, settings.height, settings.fullscreen,
                       settings.colorDepth)) {
        return false;
    }
    if (settings.fullscreen) platform::setCursorVisible(false);
    platform::suppressScreenSaver();
    loop.addIdleHandler(this);
    loop.setMessageHandler(this);

    if (!loadExtensions(&platform::getProcAddress)) {
        platform::showErrorBox(missingExtensionsMessage);
        releaseResources();
        destroyWindow();
        return false;
    }
    setLetterboxViewport(settings.width, settings.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    glFinish();
    window.swap();
    return true;
}

void DemoWindow::releaseResources() {
    if (released) return;
    released = true;
    music.stopSound();
    if (settings.fullscreen) {
        window.restoreDisplayMode();
        platform::setCursorVisible(true);
    }
    if (window.hasContext()) {
        if (!window.releaseCurrent()) platform::showErrorBox("Could not release RC.");
        if (!window.deleteContext()) platform::showErrorBox("Could not delete RC.");
    }
    platform::postQuit(exitCode);
}

void DemoWindow::destroyWindow() { window.destroy(); }

void DemoWindow::handleMessage(const platform::Event& event) {
    if (event.type == platform::EventType::CloseRequest) releaseResources();
    if (event.type == platform::EventType::WindowGone && !released) {
        // Nobody can see the piece any more: end rather than play on for nobody.
        std::fprintf(stderr, "quorvane: the window was destroyed by another program\n");
        std::fflush(stderr);
        exitCode = 1;
        releaseResources();
    }
}

void DemoWindow::renderFrame() {
    if (released) return;
    const double t = music.demoClock().readTime();
    if (t >= demoEndTime) platform::postCloseRequest();
    drawFrame(sequencer, t);
    window.swap();
}

}  // namespace quorvane
