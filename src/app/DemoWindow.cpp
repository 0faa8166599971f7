#include "app/DemoWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/DemoMusic.h"
#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "gl/Viewport.h"
#include "piece/DemoScript.h"
#include "platform/MessageBox.h"

namespace quorvane {

namespace {

// The desktop's keys as the player's action table names them.
Key playerKey(platform::Key key, bool& alt) {
    alt = false;
    switch (key) {
        case platform::Key::Escape:
            return Key::Escape;
        case platform::Key::Space:
            return Key::Space;
        case platform::Key::Left:
            return Key::Left;
        case platform::Key::Right:
            return Key::Right;
        case platform::Key::PageUp:
            return Key::PageUp;
        case platform::Key::PageDown:
            return Key::PageDown;
        case platform::Key::Home:
            return Key::Home;
        case platform::Key::F11:
            return Key::F11;
        case platform::Key::AltEnter:
            alt = true;
            return Key::Enter;
    }
    return Key::Escape;
}

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

DemoWindow::DemoWindow(std::string title_, const DisplaySettings& settings_, Sequencer& sequencer_,
                       DemoMusic& music_)
    : title(std::move(title_)),
      settings(settings_),
      sequencer(sequencer_),
      music(music_),
      player(music_.musicClock(), *this, SceneList(demoScript), title) {}

bool DemoWindow::createWindow(DemoMessageLoop& loop) {
    const platform::Rect work = platform::usableBounds(settings.display);
    // "desktop": the monitor's own size. Windowed, that is the whole work area.
    desktopSize = settings.width <= 0 || settings.height <= 0;
    if (desktopSize) {
        const platform::Rect desktop = platform::desktopBounds(settings.display);
        settings.width = desktop.w;
        settings.height = desktop.h;
    }
    // Client area centred in the usable area of the monitor; also where a fullscreen window
    // goes when it becomes a window.
    const int x = (work.x + work.x + work.w - settings.width) >> 1;
    const int y = (work.y + work.y + work.h - settings.height) >> 1;
    if (!window.create(title.c_str(), x, y, settings.width, settings.height, settings.fullscreen,
                       settings.colorDepth, true, false, settings.display)) {
        if (settings.fullscreen) platform::showErrorBox("Graphics mode not supported!");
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
    canScale = ScaledFrame::loadEntryPoints(&platform::getProcAddress);
    swapIntervalInForce = window.setVsync(settings.vsync);
    pacer.start(window.refreshRate(), swapIntervalInForce != 0);

    // The window is there at once, black, while the effects load. Setting the viewport also
    // makes the driver take the window's final size.
    window.show();
    int width = 0, height = 0;
    window.drawableSize(width, height);
    setLetterboxViewport(width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    glFinish();
    window.swap();
    if (!settings.fullscreen) {
        if (desktopSize) {
            window.maximize();
        } else {
            window.placeClientAt(x, y);
        }
    }
    return true;
}

void DemoWindow::releaseResources() {
    if (released) return;
    released = true;
    music.stopSound();
    if (window.isFullscreen()) platform::setCursorVisible(true);
    if (window.hasContext()) {
        scaled.release();
        if (!window.releaseCurrent()) platform::showErrorBox("Could not release RC.");
        if (!window.deleteContext()) platform::showErrorBox("Could not delete RC.");
    }
    platform::postQuit(exitCode);
}

void DemoWindow::destroyWindow() { window.destroy(); }

void DemoWindow::seekPiece(double t, double fps) {
    const FrameSize size = frameSize();
    setLetterboxViewport(size.width, size.height);
    sequencer.seek(t, fps);
}

const std::vector<std::int32_t>& DemoWindow::activeRows() const {
    return sequencer.getActiveRows();
}

void DemoWindow::setTitle(const char* text) { window.setTitle(text); }

void DemoWindow::toggleFullscreen() {
    const bool fullscreen = !window.isFullscreen();
    if (!window.setFullscreen(fullscreen)) return;
    platform::setCursorVisible(!fullscreen);
}

void DemoWindow::close() { platform::postCloseRequest(); }

void DemoWindow::handleMessage(const platform::Event& event) {
    using platform::EventType;
    switch (event.type) {
        case EventType::CloseRequest:
            releaseResources();
            return;
        case EventType::WindowGone:
            if (released) return;
            // Nobody can see the piece any more: end rather than play on for nobody.
            std::fprintf(stderr, "quorvane: the window was destroyed by another program\n");
            std::fflush(stderr);
            exitCode = 1;
            releaseResources();
            return;
        case EventType::Resized:
        case EventType::Exposed:
            player.invalidate();
            return;
        case EventType::Key:
            break;
        default:
            return;
    }
    if (released) return;
    bool alt = false;
    const Key key = playerKey(event.key, alt);
    if (const auto action = actionForKey(key, alt)) player.perform(*action);
}

bool DemoWindow::onIdle() {
    // A paused piece waits for the next event unless its picture must be drawn again.
    if (released || !player.wantsFrame()) return false;
    // At most a period's sleep: the loop looks at the events right after.
    if (const double wait = pacer.delayBefore(secondsNow()); wait > 0.0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, pacer.period())));
        return true;
    }
    renderFrame();
    return true;
}

void DemoWindow::renderFrame() {
    if (released) return;
    pacer.frameBegun(secondsNow());
    const double t = player.beginFrame();
    drawPicture(t);
    window.swap();
    pacer.frameShown(secondsNow());
    ++frames;
    window.settlePlacement();
    player.frameShown(t);
}

DemoWindow::FrameSize DemoWindow::frameSize() const {
    FrameSize size;
    window.drawableSize(size.width, size.height);
    // Fullscreen draws at the chosen size and scales the band to the screen; a window, and
    // "desktop", draw at their own pixels.
    if (canScale && window.isFullscreen() && !desktopSize &&
        (size.width != settings.width || size.height != settings.height)) {
        size = {settings.width, settings.height, true};
    }
    return size;
}

void DemoWindow::drawPicture(double t) {
    const FrameSize size = frameSize();
    if (size.scaled && scaled.bind(size.width, size.height, settings.colorDepth)) {
        setLetterboxViewport(size.width, size.height);
        drawFrame(sequencer, t);
        int width = 0, height = 0;
        window.drawableSize(width, height);
        scaled.present(width, height);
        return;
    }
    int width = 0, height = 0;
    window.drawableSize(width, height);
    setLetterboxViewport(width, height);
    drawFrame(sequencer, t);
}

}  // namespace quorvane
