#include "web/WebPlayer.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli/Limits.h"
#include "effects/surfaces/AheadPasses.h"
#include "fixedfunction/FixedFunction.h"
#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "piece/DemoScript.h"
#include "platform/Clock.h"
#include "web/Page.h"
#include "web/PagePiece.h"
#include "web/WorkerCaster.h"
#include "web/WorkletOutput.h"

namespace quorvane::web {

namespace {

constexpr const char* canvasSelector = "#canvas";
constexpr int musicFrequency = 44100;
// A frame within this part of the frames' pace of the moment the last one expected it is
// drawn at that moment: a quarter of a frame, less than the picture moves between two.
constexpr double aheadTolerance = 0.25;
// Frames further apart than this (seconds) are not expected to keep their pace.
constexpr double longestAhead = 0.1;

void animationFrame(void* player) { static_cast<WebPlayer*>(player)->frame(); }

EM_BOOL keyDown(int /*type*/, const EmscriptenKeyboardEvent* event, void* player) {
    auto* p = static_cast<WebPlayer*>(player);
    if (!p->running()) return EM_FALSE;
    return p->key(event->code, event->altKey) ? EM_TRUE : EM_FALSE;
}

// The mouse and touches on the canvas, at CSS pixels of the canvas; taken from the page so it
// neither scrolls nor makes mouse events of touches.
EM_BOOL mouseEvent(int type, const EmscriptenMouseEvent* event, void* player) {
    auto* p = static_cast<WebPlayer*>(player);
    if (!p->running()) return EM_FALSE;
    const auto x = static_cast<double>(event->targetX), y = static_cast<double>(event->targetY);
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEMOVE:
            p->pointerMoved(x, y);
            return EM_FALSE;
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (event->button != 0) return EM_FALSE;
            p->pointerPressed(x, y);
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (event->button != 0) return EM_FALSE;
            p->pointerReleased(x, y);
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_DBLCLICK:
            p->pointerDoubleClicked(x, y);
            return EM_TRUE;
        default:
            return EM_FALSE;
    }
}

EM_BOOL wheelEvent(int /*type*/, const EmscriptenWheelEvent* event, void* player) {
    auto* p = static_cast<WebPlayer*>(player);
    if (!p->running()) return EM_FALSE;
    p->wheel(event->deltaY, static_cast<int>(event->deltaMode));
    return EM_TRUE;
}

// The first finger down is followed until it lifts; others are let be.
long followedFinger = -1;

EM_BOOL touchEvent(int type, const EmscriptenTouchEvent* event, void* player) {
    auto* p = static_cast<WebPlayer*>(player);
    if (!p->running()) return EM_FALSE;
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& touch = event->touches[i];
        if (!touch.isChanged) continue;
        const auto x = static_cast<double>(touch.targetX), y = static_cast<double>(touch.targetY);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART && followedFinger < 0) {
            followedFinger = touch.identifier;
            p->touchDown(x, y);
        } else if (touch.identifier == followedFinger) {
            if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
                p->touchMoved(x, y);
            } else if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
                followedFinger = -1;
                p->touchUp(x, y);
            }
        }
    }
    return EM_TRUE;
}

void listenToPointer(WebPlayer* player) {
    emscripten_set_mousemove_callback(canvasSelector, player, EM_TRUE,
                                      player ? &mouseEvent : nullptr);
    emscripten_set_mousedown_callback(canvasSelector, player, EM_TRUE,
                                      player ? &mouseEvent : nullptr);
    emscripten_set_mouseup_callback(canvasSelector, player, EM_TRUE,
                                    player ? &mouseEvent : nullptr);
    emscripten_set_dblclick_callback(canvasSelector, player, EM_TRUE,
                                     player ? &mouseEvent : nullptr);
    emscripten_set_wheel_callback(canvasSelector, player, EM_TRUE, player ? &wheelEvent : nullptr);
    const em_touch_callback_func touch = player ? &touchEvent : nullptr;
    emscripten_set_touchstart_callback(canvasSelector, player, EM_TRUE, touch);
    emscripten_set_touchmove_callback(canvasSelector, player, EM_TRUE, touch);
    emscripten_set_touchend_callback(canvasSelector, player, EM_TRUE, touch);
    emscripten_set_touchcancel_callback(canvasSelector, player, EM_TRUE, touch);
    followedFinger = -1;
}

double nowSeconds() { return emscripten_get_now() / 1000.0; }

// The browser's key codes are the player's key names, but for the keypad's Enter.
const char* keyName(const char* code) {
    return std::strcmp(code, "NumpadEnter") == 0 ? "Enter" : code;
}

bool readWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok && !bytes.empty();
}

}  // namespace

void drawingBufferSize(double cssWidth, double cssHeight, const DisplaySettings& settings,
                       double devicePixelRatio, int& width, int& height) {
    cssWidth = std::max(cssWidth, 1.0);
    cssHeight = std::max(cssHeight, 1.0);
    const double bandCss = std::min(cssWidth, 2.0 * cssHeight);
    const double scale = settings.width > 0 ? static_cast<double>(settings.width) / bandCss
                                            : std::max(devicePixelRatio, 0.25);
    width = std::clamp(static_cast<int>(std::lround(cssWidth * scale)), cli::minFrameSide,
                       cli::maxFrameSide);
    height = std::clamp(static_cast<int>(std::lround(cssHeight * scale)), cli::minFrameSide,
                        cli::maxFrameSide);
}

WebPlayer& WebPlayer::instance() {
    static WebPlayer player;
    return player;
}

bool WebPlayer::openContext() {
    if (contextOpen) return true;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;  // the page behind never shows through
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(canvasSelector, &attributes);
    if (context <= 0 ||
        emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        showPageMessage("This browser offers no WebGL 2, which the piece draws with.");
        return false;
    }
    if (!initFixedFunction()) {
        showPageMessage("The piece's shaders do not build on this browser's WebGL 2.");
        return false;
    }
    if (!loadExtensions(&fixedFunctionProc)) {
        showPageMessage(missingExtensionsMessage);
        return false;
    }
    contextOpen = true;
    return true;
}

void WebPlayer::resize(int width, int height) {
    if (width != bufferWidth || height != bufferHeight) {
        emscripten_set_canvas_element_size(canvasSelector, width, height);
        bufferWidth = width;
        bufferHeight = height;
    }
    setBandViewport();
}

void WebPlayer::setBandViewport() {
    const Viewport band = letterboxViewport(bufferWidth, bufferHeight);
    glViewport(band.x, band.y, band.width, band.height);
}

bool WebPlayer::prepare() {
    int state = 0;
    while ((state = prepareStep()) == 0) {
    }
    return state == 1;
}

int WebPlayer::prepareStep() {
    if (isRunning || prepared) return 1;
    if (!preparation) {
        if (!openContext()) return -1;
        // The module without threads casts surfaces ahead in workers: they load while the
        // effects are built.
        startWorkerCaster();
        preparation = std::make_unique<PagePreparation>(piece);
        return 0;
    }
    if (!preparation->step()) return 0;
    preparation.reset();
    prepared = true;
    return 1;
}

bool WebPlayer::run(const DisplaySettings& chosen, double audioDelayMs, int volumePercent,
                    bool loop) {
    if (isRunning) return true;
    if (!(std::fabs(audioDelayMs) <= cli::maxAudioDelayMs)) {
        showPageMessage("The audio delay must be a number of milliseconds within the limits.");
        return false;
    }
    if (volumePercent < 0 || volumePercent > 100) {
        showPageMessage("The volume must be a whole number from 0 to 100.");
        return false;
    }
    settings = chosen;
    if (!openContext()) return false;
    // The clock and the player reach this object through its private bases.
    MusicOutput& output = *this;
    Stage& stage = *this;
    clock = std::make_unique<MusicClock>(
        output, TickSource{&platform::performanceCounter, &platform::performanceFrequency});
    clock->setAudioDelay(audioDelayMs / 1000.0);
    player = std::make_unique<Player>(*clock, stage, SceneList(demoScript), pieceTitle);
    player->setLoop(loop);
    remote = std::make_unique<MediaRemote>(*player);
    // A new screen: the last run's textures went with its effects.
    screen = std::make_unique<Screen>(*player, true);
    const bool haveMusic = readWholeFile(musicPath, musicBytes);
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(canvasSelector, &cssWidth, &cssHeight);
    int width = 0, height = 0;
    drawingBufferSize(cssWidth, cssHeight, settings, emscripten_get_device_pixel_ratio(), width,
                      height);
    resize(width, height);
    // The first black frame, while the effects load.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!prepared) buildPieceForPage(piece);
    prepared = false;
    preparation.reset();
    keepAudioHelpers();
    if (!sound.init(platform::SoundSystem::defaultDevice, musicFrequency) &&
        !sound.init(platform::SoundSystem::silentDevice, musicFrequency)) {
        teardownPieceForPage(piece);
        showPageMessage("Could not init soundsystem!");
        return false;
    }
    music = haveMusic ? sound.createStream(musicBytes.data(), musicBytes.size()) : 0;
    if (music == 0) {
        sound.free();
        teardownPieceForPage(piece);
        showPageMessage("Could not create the music stream!");
        return false;
    }
    // Before the sound starts, so it is never heard louder than asked.
    player->setVolume(volumePercent / 100.0);
    sound.start();
    clock->startPlayback(0.0);
    setPageTitle(pieceTitle);
    startPageMedia(pieceTitle, pieceArtist, demoEndTime);
    mediaTold = false;
    isRunning = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &keyDown);
    listenToPointer(this);
    showCursor(nowSeconds());
    aheadTime = -1.0;
    drawnTime = -1.0;
    lastFrameAt = 0.0;
    framePace = 0.0;
    emscripten_set_main_loop_arg(&animationFrame, this, 0, EM_FALSE);
    return true;
}

void WebPlayer::end() {
    if (!isRunning) return;
    isRunning = false;
    emscripten_cancel_main_loop();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    listenToPointer(nullptr);
    endPageMedia();
    announced.clear();
    setCursorHidden(false);
    setAudioSuspended(false);
    sound.free();
    music = 0;
    teardownPieceForPage(piece);
    screen->forget();  // deleted with the effects' textures
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    pageEnded();
}

void WebPlayer::frame() {
    if (!isRunning) return;
    tellMediaSession();
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(canvasSelector, &cssWidth, &cssHeight);
    int width = 0, height = 0;
    drawingBufferSize(cssWidth, cssHeight, settings, emscripten_get_device_pixel_ratio(), width,
                      height);
    // A new canvas size clears the picture: a paused piece draws it again.
    if (width != bufferWidth || height != bufferHeight) player->invalidate();
    const double now = nowSeconds();
    showCursor(now);
    if (!player->wantsFrame()) {
        // A paused picture under a bar that shows or fades: its kept copy, and the bar again.
        if (!screen->needsFrames(now)) return;
        takeView();
        if (screen->drawKept(now, piece.activeRows())) return;
        player->invalidate();
    }
    resize(width, height);
    // Once the sound plays, the clock keeps with what is heard, by outputLatency as the
    // browser reports it now (another device, a Bluetooth one taking over, a stalled thread).
    if (!alignWhenHeard) clock->keepInStep();
    if (alignWhenHeard && !clock->isPaused() && audioFlowing()) {
        // The output started late (a resumed context, a worklet still loading): the clock
        // follows what is heard from here (past the music's end it stays where the seek put it).
        alignWhenHeard = false;
        clock->alignAgain();
    }
    const double clockTime = player->beginFrame();
    // The end of the piece closes it from beginFrame.
    if (!isRunning) return;
    // A frame that comes about when the last one expected it, and whose work was started
    // ahead (surfaces cast, simulation steps taken), is drawn at the moment it was started
    // for; any other at the clock's.
    const bool playing = !player->isPaused();
    double t = playing && std::fabs(clockTime - aheadTime) <= aheadTolerance * framePace
                   ? aheadTime
                   : clockTime;
    // A frame soon after one drawn ahead of its clock (an event's) holds it, never goes back.
    if (playing) t = std::max(t, drawnTime);
    drawnTime = t;
    takeView();
    const double before = emscripten_get_now();
    piece.drawFrame(t);
    screen->addFrameTime(emscripten_get_now() - before);
    // The main thread's part is not the whole: the browser shows a frame a display frame or
    // more after the last.
    if (lastFrameAt > 0.0) screen->addFrameInterval((now - lastFrameAt) * 1000.0);
    screen->drawOver(t, now, piece.activeRows());
    player->frameShown(t);
    announceState(t);
    // The next frame's surfaces are cast, and its simulation steps taken, on other threads
    // while the browser waits for it, for the moment it is expected at: the frames' pace on,
    // in the band's viewport. The pace follows the last intervals, so one that alternates (a
    // slow machine skipping every other display frame) is expected between the two.
    aheadTime = -1.0;
    if (playing && AheadPasses::available() && lastFrameAt > 0.0 && now > lastFrameAt) {
        const double interval = std::min(now - lastFrameAt, longestAhead);
        framePace = framePace > 0.0 ? framePace + (interval - framePace) * 0.25 : interval;
        aheadTime = clockTime + framePace;
        setBandViewport();
        if (!piece.workAhead(aheadTime)) aheadTime = -1.0;
    }
    lastFrameAt = now;
}

const ScreenView& WebPlayer::takeView() {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(canvasSelector, &cssWidth, &cssHeight);
    const double scale = cssWidth > 0.0 ? bufferWidth / cssWidth : 1.0;
    screen->setView({bufferWidth, bufferHeight, scale, pageFullscreen(), drawableSafeArea(scale)});
    return screen->getView();
}

Insets WebPlayer::drawableSafeArea(double scale) {
    const Insets css = canvasSafeArea();
    return {css.left * scale, css.top * scale, css.right * scale, css.bottom * scale};
}

const BarLayout* WebPlayer::barTargets() {
    if (!isRunning) return nullptr;
    takeView();
    return &screen->getControls().layout();
}

void WebPlayer::announceState(double t) {
    char text[48];
    if (player->isPaused())
        std::snprintf(text, sizeof text, "paused at %.1f s", t);
    else
        std::snprintf(text, sizeof text, "playing");
    if (announced == text) return;
    announced = text;
    web::announceState(text);
}

Controls& WebPlayer::controlsAt(double& x, double& y) {
    const double scale = takeView().pixelScale;
    x *= scale;
    y *= scale;
    return screen->getControls();
}

void WebPlayer::showCursor(double now) {
    if (const auto visible = screen->cursorChange(now)) setCursorHidden(!*visible);
}

void WebPlayer::pointerMoved(double x, double y) {
    controlsAt(x, y).pointerMoved(x, y, nowSeconds());
    showCursor(nowSeconds());
}

void WebPlayer::pointerPressed(double x, double y) {
    controlsAt(x, y).pointerPressed(x, y, 1, nowSeconds());
    frame();  // the answer shows at once, as a key's does
}

void WebPlayer::pointerReleased(double x, double y) {
    controlsAt(x, y).pointerReleased(x, y, nowSeconds());
    frame();  // the answer shows at once, as a key's does
}

void WebPlayer::pointerDoubleClicked(double x, double y) {
    controlsAt(x, y).pointerDoubleClicked(x, y, nowSeconds());
    frame();  // the answer shows at once, as a key's does
}

void WebPlayer::wheel(double deltaY, int unit) {
    // A notch is about 100 pixels or 3 lines; trackpads send many small steps.
    const double perNotch = unit == 0 ? 100.0 : unit == 1 ? 3.0 : 1.0;
    wheelDelta -= deltaY / perNotch;
    const int notches = static_cast<int>(wheelDelta);
    if (notches == 0) return;
    wheelDelta -= notches;
    screen->getControls().wheel(notches);
    frame();
}

void WebPlayer::touchDown(double x, double y) { controlsAt(x, y).touchDown(x, y, nowSeconds()); }

void WebPlayer::touchMoved(double x, double y) { controlsAt(x, y).touchMoved(x, y, nowSeconds()); }

void WebPlayer::touchUp(double x, double y) {
    controlsAt(x, y).touchUp(x, y, nowSeconds());
    frame();  // the answer shows at once, as a key's does
}

void WebPlayer::seekPiece(double t, double fps) {
    setBandViewport();
    piece.seek(t, fps);
    // The piece starts again from t: nothing drawn or cast ahead before counts.
    aheadTime = -1.0;
    drawnTime = -1.0;
}

void WebPlayer::setTitle(const char* text) { setPageTitle(text); }

void WebPlayer::toggleFullscreen() { quorvane::web::toggleFullscreen(); }

void WebPlayer::setPosition(double seconds) {
    dropQueuedAudio(seconds);
    sound.setPosition(music, seconds);
}

void WebPlayer::play() {
    dropQueuedAudio();
    setAudioSuspended(false);
    sound.play(music);
    alignWhenHeard = true;
}

double WebPlayer::demoTime() { return isRunning ? player->demoTime() : -1.0; }

bool WebPlayer::soundAligned() const { return isRunning && !alignWhenHeard; }

double WebPlayer::heardTime() const { return isRunning ? sound.position(music) : -1.0; }

void WebPlayer::pause() {
    sound.pause(music);
    setAudioSuspended(true);
}

void WebPlayer::mediaAction(const char* action, double value) {
    if (!isRunning) return;
    const std::string name = action;
    if (name == "play") {
        remote->perform({MediaAction::Play});
    } else if (name == "pause") {
        remote->perform({MediaAction::Pause});
    } else if (name == "seekto") {
        remote->perform({MediaAction::SeekTo, value});
    } else if (name == "seekbackward" || name == "seekforward") {
        const double offset = value > 0.0 ? value : seekStep;
        remote->perform({MediaAction::SeekBy, name == "seekforward" ? offset : -offset});
    } else if (name == "previoustrack") {
        remote->perform({MediaAction::PreviousTrack});
    } else if (name == "nexttrack") {
        remote->perform({MediaAction::NextTrack});
    } else {
        return;
    }
    // The answer shows at once, as a key's does.
    frame();
}

void WebPlayer::tellMediaSession() {
    const MediaStatus now = remote->status();
    if (mediaTold && now.sameShown(toldMedia)) return;
    toldMedia = now;
    mediaTold = true;
    setPageMediaState(now.playback == PlaybackState::Playing, now.position, demoEndTime);
}

bool WebPlayer::key(const char* code, bool alt) {
    if (!player->pressKey(keyName(code), alt)) return false;
    // The answer shows at once (a paused piece's new moment, the title), not a frame later.
    frame();
    return true;
}

const std::uint8_t* WebPlayer::frameAt(double t, int width, int height) {
    end();
    if (!openContext()) return nullptr;
    width = std::clamp(width, cli::minFrameSide, cli::maxFrameSide);
    height = std::clamp(height, cli::minFrameSide, cli::maxFrameSide);
    resize(width, height);
    prepared = false;
    preparation.reset();
    buildPieceForPage(piece);
    piece.seek(t, seekFrameRate);
    piece.drawFrame(t);
    glFinish();
    readFrameRgb(width, height, pixels);
    return pixels.data();
}

bool WebPlayer::benchStart(int width, int height) {
    end();
    if (!openContext()) return false;
    resize(std::clamp(width, cli::minFrameSide, cli::maxFrameSide),
           std::clamp(height, cli::minFrameSide, cli::maxFrameSide));
    prepared = false;
    preparation.reset();
    buildPieceForPage(piece);
    return true;
}

const char* WebPlayer::benchFrame(double t, double next) {
    const double start = emscripten_get_now();
    piece.drawFrame(t);
    drawMs = emscripten_get_now() - start;
    // As in play, the next frame's work starts as soon as this one is sent: it runs while the
    // GPU draws.
    if (next >= 0.0) {
        setBandViewport();
        piece.workAhead(next);
    }
    // Reading one pixel waits for the frame to be drawn.
    std::uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    std::string rows;
    for (const std::int32_t row : piece.activeRows())
        rows += (rows.empty() ? "" : " ") + std::to_string(row);
    rowsText.assign(rows.begin(), rows.end());
    rowsText.push_back('\0');
    return rowsText.data();
}

const std::uint8_t* WebPlayer::benchPixels() {
    readFrameRgb(bufferWidth, bufferHeight, pixels);
    return pixels.data();
}

}  // namespace quorvane::web
