#include "app/DemoWindow.h"

#include <time.h>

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
#include "platform/Clock.h"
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
        case platform::Key::I:
            return Key::I;
    }
    return Key::Escape;
}

// Seconds on the steady clock the controls' timing runs on.
double nowSeconds() {
    return static_cast<double>(platform::performanceCounter()) /
           static_cast<double>(platform::performanceFrequency());
}

// CPU time of the whole process, the rasteriser's threads included.
double processCpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

DemoWindow::DemoWindow(std::string title_, const DisplaySettings& settings_, Sequencer& sequencer_,
                       DemoMusic& music_)
    : title(std::move(title_)),
      settings(settings_),
      sequencer(sequencer_),
      music(music_),
      player(music_.musicClock(), *this, SceneList(demoScript), title),
      controls(player, false) {}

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
    cursorShown = false;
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
    platform::setCursorVisible(true);
    if (window.hasContext()) {
        scaled.release();
        hud.forget();  // deleted with the context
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

void DemoWindow::toggleFullscreen() { window.setFullscreen(!window.isFullscreen()); }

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
    if (released) return;
    bool alt = false;
    const Key key = playerKey(event.key, alt);
    if (const auto action = actionForKey(key, alt)) player.perform(*action);
}

void DemoWindow::pointerEvent(const platform::Event& event, double now) {
    using platform::EventType;
    int width = 0, height = 0;
    window.drawableSize(width, height);
    const double scale = window.pixelScale();
    controls.setView(width, height, scale);
    // The controls work in drawable pixels: the mouse comes in the window's units (half of
    // them on an output scaled by 2), fingers as shares of the window.
    const double px = event.x * scale, py = event.y * scale;
    const double tx = event.x * width, ty = event.y * height;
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
    const bool visible = controls.cursorVisible(now);
    if (visible == cursorShown) return;
    cursorShown = visible;
    platform::setCursorVisible(visible);
}

bool DemoWindow::onIdle() {
    if (released) return false;
    const double now = nowSeconds();
    const bool picture = player.wantsFrame();
    // A paused piece waits for the next event, unless the bar is showing or fading.
    if (!picture && !controls.needsFrames(now) && !barOnScreen) {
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
    const double cpuBefore = processCpuMilliseconds();
    drawPicture(t);
    frameTimes.add(processCpuMilliseconds() - cpuBefore);
    const double now = nowSeconds();
    int width = 0, height = 0;
    window.drawableSize(width, height);
    // A paused picture is drawn once; the bar fades over this copy of it.
    if (player.isPaused()) hud.keepPicture(width, height);
    drawHud(t, now);
    window.swap();
    pacer.frameShown(nowSeconds());
    ++frames;
    window.settlePlacement();
    player.frameShown(t);
    showCursor(now);
}

void DemoWindow::renderHudOnly(double now) {
    int width = 0, height = 0;
    window.drawableSize(width, height);
    if (!hud.drawKeptPicture(width, height)) {
        player.invalidate();
        renderFrame();
        return;
    }
    pacer.frameBegun(now);
    drawHud(player.demoTime(), now);
    window.swap();
    pacer.frameShown(nowSeconds());
    showCursor(now);
}

void DemoWindow::drawHud(double t, double now) {
    int width = 0, height = 0;
    window.drawableSize(width, height);
    // On a scaled output the bar and the overlay keep their size on the screen.
    const double scale = window.pixelScale();
    controls.setView(width, height, scale);
    if (player.overlayShown()) {
        hud.drawOverlay(overlayContent(demoScript, player.scenes(), t, sequencer.getActiveRows()),
                        demoScript, player.scenes().starts(), frameTimes, width, height, scale);
    }
    BarState bar;
    bar.opacity = controls.barOpacity(now);
    barOnScreen = bar.opacity > 0.0;
    if (!barOnScreen) return;
    bar.paused = player.isPaused();
    bar.time = t;
    bar.dragTime = controls.dragTime();
    bar.overlayShown = player.overlayShown();
    bar.fullscreen = window.isFullscreen();
    hud.drawBar(controls.layout(), bar, player.scenes().starts(), width, height);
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
