#include "app/DemoWindow.h"

#include <GL/gl.h>

#include <cstdio>
#include <limits>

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
    return true;
}

void DemoWindow::releaseResources() {
    if (released) return;
    released = true;
    stopSound();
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

void DemoWindow::readMusicFile() {
    musicData.reset();
    musicSize = 0;
    std::FILE* file = std::fopen(musicFileName.c_str(), "rb");
    if (!file) return;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    const bool fits = size > 0 && size <= std::numeric_limits<std::int32_t>::max();
    if (fits && std::fseek(file, 0, SEEK_SET) == 0) {
        auto bytes = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
        if (std::fread(bytes.get(), 1, static_cast<std::size_t>(size), file) ==
            static_cast<std::size_t>(size)) {
            musicData = std::move(bytes);
            musicSize = static_cast<std::int32_t>(size);
        }
    }
    std::fclose(file);
}

const char* DemoWindow::startSound() {
    if (!sound.init(platform::SoundSystem::defaultDevice, musicFrequency) &&
        !sound.init(platform::SoundSystem::silentDevice, musicFrequency)) {
        return "Could not init soundsystem!";
    }
    musicStream = sound.createStream(musicData.get(), static_cast<std::size_t>(musicSize));
    if (musicStream == 0) return "Could not create the music stream!";
    return nullptr;
}

void DemoWindow::startPlayback() {
    sound.start();
    sound.setPosition(musicStream, static_cast<float>(startOffset));
    window.show();
    sound.play(musicStream);
    syncClockToMusic(0.0f);
}

void DemoWindow::syncClockToMusic(float offset) {
    const float seconds = static_cast<float>(sound.position(musicStream));
    clock.alignTo(static_cast<double>(seconds) + static_cast<double>(offset));
}

void DemoWindow::stopSound() {
    sound.free();
    musicStream = 0;
}

bool DemoWindow::preTranslateMessage(const platform::Event&) { return false; }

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
    beginFrame();
    const double t = clock.readTime();
    if (t >= demoEndTime) platform::postCloseRequest();
    sequencer.update(t);
    glFlush();
    glFinish();
    window.swap();
}

}  // namespace quorvane
