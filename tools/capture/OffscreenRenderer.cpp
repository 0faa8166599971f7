#include "OffscreenRenderer.h"

#include <time.h>

#include <algorithm>

#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/Viewport.h"
#include "piece/DemoScript.h"

namespace quorvane::capture {

namespace {

double processCpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

OffscreenRenderer::OffscreenRenderer() : scenes(demoScript) {}

OffscreenRenderer::~OffscreenRenderer() {
    // The effects release memory only; the context goes first, as in the player.
    window.releaseCurrent();
    window.deleteContext();
    if (built) sequencer.teardown();
    window.destroy();
}

bool OffscreenRenderer::open(int width, int height, std::string& error, int supersample) {
    if (!platform::initVideo(true)) {
        error = "cannot start the offscreen video driver";
        return false;
    }
    // An alpha channel makes the BGRA read-back a plain copy.
    constexpr bool fullscreen = false, resizable = false, alphaChannel = true;
    const int drawnWidth = width * supersample, drawnHeight = height * supersample;
    if (!window.create("quorvane-capture", 0, 0, drawnWidth, drawnHeight, fullscreen, 24, resizable,
                       alphaChannel)) {
        error = "cannot create an offscreen OpenGL context of " + std::to_string(drawnWidth) + "x" +
                std::to_string(drawnHeight);
        return false;
    }
    if (!loadExtensions(&platform::getProcAddress)) {
        error = "the OpenGL driver lacks GL_ARB_multitexture or GL_EXT_texture_env_add";
        return false;
    }
    frameWidth = drawnWidth;
    frameHeight = drawnHeight;
    // The band of the size asked for, scaled: the bars fall on whole pixels once averaged down.
    const Viewport band = letterboxViewport(width, height);
    glViewport(band.x * supersample, band.y * supersample, band.width * supersample,
               band.height * supersample);
    return true;
}

void OffscreenRenderer::buildEffects() {
    initSequencer(sequencer);
    built = true;
}

void OffscreenRenderer::seek(double t, double fps) { sequencer.seek(t, fps); }

void OffscreenRenderer::drawFrame(double t) {
    if (!overlay) {
        quorvane::drawFrame(sequencer, t);
        return;
    }
    const double before = processCpuMilliseconds();
    quorvane::drawFrame(sequencer, t);
    frameTimes.add(processCpuMilliseconds() - before);
    // The text grows with the frame: a 1080-row frame shows it twice as large as a 540-row one.
    const double scale = std::max(1.0, frameHeight / 540.0);
    hud.drawOverlay(overlayContent(demoScript, scenes, t, sequencer.getActiveRows()), demoScript,
                    scenes.starts(), frameTimes, frameWidth, frameHeight, scale);
    glFinish();
}

void OffscreenRenderer::readPixels(std::vector<std::uint8_t>& rgb) const {
    readFrameRgb(frameWidth, frameHeight, rgb);
}

void OffscreenRenderer::readBgra(std::vector<std::uint8_t>& bgra) const {
    readFrameBgra(frameWidth, frameHeight, bgra);
}

}  // namespace quorvane::capture
