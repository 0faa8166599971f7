#include "OffscreenRenderer.h"

#include <algorithm>

#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "gl/Viewport.h"
#include "piece/DemoScript.h"
#include "platform/Clock.h"

namespace quorvane::capture {

OffscreenRenderer::OffscreenRenderer() : scenes(demoScript) {}

OffscreenRenderer::~OffscreenRenderer() {
    // The effects release memory only; the context goes first, as in the player.
    window.releaseCurrent();
    window.deleteContext();
    piece.teardown();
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

void OffscreenRenderer::buildEffects() { piece.build(); }

void OffscreenRenderer::showOverlay() {
    overlay = std::make_unique<Screen>(scenes);
    // The text grows with the frame: a 1080-row frame shows it twice as large as a 540-row one.
    overlay->setView({frameWidth, frameHeight, std::max(1.0, frameHeight / 540.0), false, {}});
}

void OffscreenRenderer::seek(double t, double fps) { piece.seek(t, fps); }

void OffscreenRenderer::drawFrame(double t) {
    if (!overlay) {
        piece.drawFrame(t);
        return;
    }
    const double before = platform::processCpuMilliseconds();
    piece.drawFrame(t);
    overlay->addFrameTime(platform::processCpuMilliseconds() - before);
    overlay->drawOver(t, 0.0, piece.activeRows());
    glFinish();
}

void OffscreenRenderer::readPixels(std::vector<std::uint8_t>& rgb) const {
    readFrameRgb(frameWidth, frameHeight, rgb);
}

void OffscreenRenderer::readBgra(std::vector<std::uint8_t>& bgra) const {
    readFrameBgra(frameWidth, frameHeight, bgra);
}

}  // namespace quorvane::capture
