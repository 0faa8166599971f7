#include "app/DemoWindow.h"

#include <GL/gl.h>

#include "image/GlExtensions.h"
#include "platform/MessageBox.h"
#include "timeline/DemoScript.h"
#include "timeline/Frame.h"
#include "timeline/Sequencer.h"

namespace quorvane {

DemoWindow::DemoWindow(std::string title_, std::string musicFileName_,
                       const DisplaySettings& settings_, Sequencer& sequencer_)
    : title(std::move(title_)),
      settings(settings_),
      musicFileName(std::move(musicFileName_)),
      sequencer(sequencer_) {}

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
    loop.addMessageFilter(this);
    loop.addIdleHandler(this);
    loop.setMessageHandler(this);

    if (!loadExtensions(&platform::getProcAddress)) {
        platform::showErrorBox(missingExtensionsMessage);
        releaseResources();
        destroyWindow();
        return false;
    }
    const Viewport vp = letterboxViewport(settings.width, settings.height);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    glFinish();
    window.swap();
    // Shown at once until the music takes over showing it.
    window.show();
    return true;
}

void DemoWindow::releaseResources() {
    if (released) return;
    released = true;
    if (settings.fullscreen) {
        window.restoreDisplayMode();
        platform::setCursorVisible(true);
    }
    if (window.hasContext()) {
        if (!window.releaseCurrent()) platform::showErrorBox("Could not release RC.");
        if (!window.deleteContext()) platform::showErrorBox("Could not delete RC.");
    }
    platform::postQuit(0);
}

void DemoWindow::destroyWindow() { window.destroy(); }

bool DemoWindow::preTranslateMessage(const platform::Event&) { return false; }

void DemoWindow::handleMessage(const platform::Event& event) {
    if (event.type == platform::EventType::CloseRequest) releaseResources();
}

void DemoWindow::renderFrame() {
    if (released) return;
    beginFrame();
    const double t = clock.readTime();
    if (t >= demoEndTime) platform::postCloseRequest();
    sequencer.update(t);
    glFlush();
    glFinish();
    window.swap();
}

}  // namespace quorvane
