#include "app/DemoWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/DemoMusic.h"
#include "gl/Extensions.h"
#include "gl/GlApi.h"
#include "gl/Viewport.h"
#include "piece/DemoScript.h"
#include "piece/Piece.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace quorvane {

namespace {

// Seconds on the steady clock the controls' timing runs on.
double nowSeconds() {
    return static_cast<double>(platform::performanceCounter()) /
           static_cast<double>(platform::performanceFrequency());
}

}  // namespace

DemoWindow::DemoWindow(std::string title_, const DisplaySettings& settings_, Piece& piece_,
                       DemoMusic& music_)
    : title(std::move(title_)),
      settings(settings_),
      piece(piece_),
      music(music_),
      player(music_.musicClock(), *this, SceneList(demoScript), title),
      screen(player, false) {}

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
    // The cursor shows while the pointer moves over the window, and hides again after a while.
    platform::setCursorVisible(false);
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
    // "desktop" fills the work area as a window, now or once it leaves fullscreen.
    if (desktopSize) {
        window.maximize();
    } else if (!settings.fullscreen) {
        window.placeClientAt(x, y);
    }
    return true;
}

void DemoWindow::releaseResources() {
    if (released) return;
    released = true;
    music.stopSound();
    platform::setCursorVisible(true);
    if (window.hasContext()) {
        scaled.release();
        screen.forget();  // deleted with the context
        if (!window.releaseCurrent()) platform::showErrorBox("Could not release RC.");
        if (!window.deleteContext()) platform::showErrorBox("Could not delete RC.");
    }
    platform::postQuit(exitCode);
}

void DemoWindow::destroyWindow() { window.destroy(); }

void DemoWindow::seekPiece(double t, double fps) {
    const FrameSize size = frameSize(takeView());
    setLetterboxViewport(size.width, size.height);
    piece.seek(t, fps);
}

const std::vector<std::int32_t>& DemoWindow::activeRows() const { return piece.activeRows(); }

void DemoWindow::setTitle(const char* text) { window.setTitle(text); }

void DemoWindow::toggleFullscreen() { window.setFullscreen(!window.isFullscreen()); }

void DemoWindow::setVolume(double gain) { music.setVolume(gain); }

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
        case EventType::PointerMotion:
        case EventType::PointerDown:
        case EventType::PointerUp:
        case EventType::Wheel:
        case EventType::TouchDown:
        case EventType::TouchMove:
        case EventType::TouchUp:
            if (!released) pointerEvent(event, nowSeconds());
            return;
        default:
            return;
    }
    if (released || !event.key) return;
    player.pressKey(event.key, event.alt);
}

const ScreenView& DemoWindow::takeView() {
    ScreenView view;
    window.drawableSize(view.width, view.height);
    // On a scaled output the bar and the overlay keep their size on the screen.
    view.pixelScale = window.pixelScale();
    view.fullscreen = window.isFullscreen();
    screen.setView(view);
    return screen.getView();
}

void DemoWindow::pointerEvent(const platform::Event& event, double now) {
    using platform::EventType;
    const ScreenView& view = takeView();
    Controls& controls = screen.getControls();
    // The controls work in drawable pixels: the mouse comes in the window's units (half of
    // them on an output scaled by 2), fingers as shares of the window.
    const double px = event.x * view.pixelScale, py = event.y * view.pixelScale;
    const double tx = event.x * view.width, ty = event.y * view.height;
    switch (event.type) {
        case EventType::PointerMotion:
            controls.pointerMoved(px, py, now);
            break;
        case EventType::PointerDown:
            controls.pointerPressed(px, py, event.clicks, now);
            break;
        case EventType::PointerUp:
            controls.pointerReleased(px, py, now);
            break;
        case EventType::Wheel:
            controls.wheel(event.clicks);
            break;
        case EventType::TouchDown:
            controls.touchDown(tx, ty, now);
            break;
        case EventType::TouchMove:
            controls.touchMoved(tx, ty, now);
            break;
        case EventType::TouchUp:
            controls.touchUp(tx, ty, now);
            break;
        default:
            break;
    }
    showCursor(now);
}

void DemoWindow::showCursor(double now) {
    if (const auto visible = screen.cursorChange(now)) platform::setCursorVisible(*visible);
}

bool DemoWindow::onIdle() {
    if (released) return false;
    const double now = nowSeconds();
    const bool picture = player.wantsFrame();
    // A paused piece waits for the next event, unless the bar is showing or fading.
    if (!picture && !screen.needsFrames(now)) {
        showCursor(now);
        return false;
    }
    // At most a period's sleep: the loop looks at the events right after.
    if (const double wait = pacer.delayBefore(now); wait > 0.0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, pacer.period())));
        return true;
    }
    if (picture) {
        renderFrame();
    } else {
        renderHudOnly(now);
    }
    return true;
}

void DemoWindow::renderFrame() {
    if (released) return;
    pacer.frameBegun(nowSeconds());
    music.musicClock().keepInStep();
    const double t = player.beginFrame();
    const ScreenView& view = takeView();
    const double cpuBefore = platform::processCpuMilliseconds();
    drawPicture(t, view);
    screen.addFrameTime(platform::processCpuMilliseconds() - cpuBefore);
    const double now = nowSeconds();
    screen.drawOver(t, now, piece.activeRows());
    window.swap();
    pacer.frameShown(nowSeconds());
    ++frames;
    window.settlePlacement();
    player.frameShown(t);
    showCursor(now);
}

void DemoWindow::renderHudOnly(double now) {
    takeView();
    pacer.frameBegun(now);
    if (!screen.drawKept(now, piece.activeRows())) {
        player.invalidate();
        renderFrame();
        return;
    }
    window.swap();
    pacer.frameShown(nowSeconds());
    showCursor(now);
}

DemoWindow::FrameSize DemoWindow::frameSize(const ScreenView& view) const {
    FrameSize size{view.width, view.height};
    // Fullscreen draws at the chosen size and scales the band to the screen; a window, and
    // "desktop", draw at their own pixels.
    if (canScale && view.fullscreen && !desktopSize &&
        (size.width != settings.width || size.height != settings.height)) {
        size = {settings.width, settings.height, true};
    }
    return size;
}

void DemoWindow::drawPicture(double t, const ScreenView& view) {
    const FrameSize size = frameSize(view);
    if (size.scaled && scaled.bind(size.width, size.height, settings.colorDepth)) {
        setLetterboxViewport(size.width, size.height);
        piece.drawFrame(t);
        scaled.present(view.width, view.height);
        return;
    }
    setLetterboxViewport(view.width, view.height);
    piece.drawFrame(t);
}

}  // namespace quorvane
