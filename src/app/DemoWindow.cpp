#include "app/DemoWindow.h"

#include <algorithm>
#include <cstdio>

#include "app/DemoMusic.h"
#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "gl/Viewport.h"
#include "piece/DemoScript.h"
#include "piece/Scenes.h"
#include "platform/MessageBox.h"

namespace quorvane {

namespace {

// How far the arrow keys seek, in seconds.
constexpr double seekStep = 5.0;
// A seek shows the frame a run from 0 at this rate shows (the simulations step at it too).
constexpr double seekFrameRate = 60.0;

}  // namespace

DemoWindow::DemoWindow(std::string title_, const DisplaySettings& settings_, Sequencer& sequencer_,
                       DemoMusic& music_)
    : title(std::move(title_)), settings(settings_), sequencer(sequencer_), music(music_) {}

bool DemoWindow::createWindow(DemoMessageLoop& loop) {
    const platform::Rect work = platform::usableBounds();
    // "desktop": the display's own size. Windowed, that is the whole work area.
    const bool desktopSize = settings.width <= 0 || settings.height <= 0;
    if (desktopSize) {
        const platform::Rect desktop = platform::desktopBounds();
        settings.width = desktop.w;
        settings.height = desktop.h;
    }
    // Client area centred in the usable area of the desktop; also where a fullscreen window
    // goes when it becomes a window.
    const int x = (work.x + work.x + work.w - settings.width) >> 1;
    const int y = (work.y + work.y + work.h - settings.height) >> 1;
    if (!window.create(title.c_str(), x, y, settings.width, settings.height, settings.fullscreen,
                       settings.colorDepth, true)) {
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

void DemoWindow::seekTo(double t) {
    t = std::clamp(t, 0.0, demoEndTime);
    // The piece first (it may take a moment), then music and clock, so they start together.
    seekPiece(t);
    music.seek(t);
    timeInTitle = true;
    redraw = true;
}

void DemoWindow::seekPiece(double t) {
    const FrameSize size = frameSize();
    setLetterboxViewport(size.width, size.height);
    sequencer.seek(t, seekFrameRate);
}

void DemoWindow::toggleFullscreen() {
    const bool fullscreen = !window.isFullscreen();
    if (!window.setFullscreen(fullscreen)) return;
    platform::setCursorVisible(!fullscreen);
    redraw = true;
}

void DemoWindow::handleMessage(const platform::Event& event) {
    using platform::EventType;
    using platform::Key;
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
            redraw = true;
            return;
        case EventType::Key:
            break;
        default:
            return;
    }
    if (released) return;
    const double now = music.demoTime();
    switch (event.key) {
        case Key::Space:
            if (music.isPaused()) {
                music.resume();
            } else {
                music.pause();
            }
            timeInTitle = true;
            redraw = true;
            break;
        case Key::Left:
            seekTo(now - seekStep);
            break;
        case Key::Right:
            seekTo(now + seekStep);
            break;
        case Key::PageUp:
            seekTo(previousSceneStart(now));
            break;
        case Key::PageDown:
            seekTo(nextSceneStart(now));
            break;
        case Key::Home:
            seekTo(0.0);
            break;
        case Key::F11:
        case Key::AltEnter:
            toggleFullscreen();
            break;
    }
}

bool DemoWindow::onIdle() {
    // A paused piece waits for the next event unless its picture must be drawn again.
    if (released || (music.isPaused() && !redraw)) return false;
    renderFrame();
    return true;
}

void DemoWindow::renderFrame() {
    if (released) return;
    const double t = music.demoTime();
    if (music.isPaused()) {
        // Drawn again at the same moment: the same picture, not a frame later.
        seekPiece(t);
    } else if (t >= demoEndTime) {
        platform::postCloseRequest();
    }
    drawPicture(t);
    window.swap();
    window.settlePlacement();
    redraw = false;
    if (timeInTitle) showTimeInTitle(t);
}

DemoWindow::FrameSize DemoWindow::frameSize() const {
    FrameSize size;
    window.drawableSize(size.width, size.height);
    // Fullscreen draws at the chosen size and scales the band to the screen; a window draws
    // at its own size.
    if (canScale && window.isFullscreen() &&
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

void DemoWindow::showTimeInTitle(double t) {
    char part[32];
    std::snprintf(part, sizeof part, "  %.1f s  rows", t);
    std::string text = title;
    text.append(part);
    const auto& rows = sequencer.getActiveRows();
    if (rows.empty()) text.append(" none");
    for (const auto row : rows) {
        std::snprintf(part, sizeof part, " %d", static_cast<int>(row));
        text.append(part);
    }
    if (text == shownTitle) return;
    shownTitle = text;
    window.setTitle(text.c_str());
}

}  // namespace quorvane
