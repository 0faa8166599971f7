#include "OffscreenRenderer.h"

#include "gl/Extensions.h"
#include "gl/Frame.h"
#include "gl/Viewport.h"
#include "piece/DemoScript.h"

namespace quorvane::capture {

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

void OffscreenRenderer::drawFrame(double t) { quorvane::drawFrame(sequencer, t); }

void OffscreenRenderer::readPixels(std::vector<std::uint8_t>& rgb) const {
    readFrameRgb(frameWidth, frameHeight, rgb);
}

void OffscreenRenderer::readBgra(std::vector<std::uint8_t>& bgra) const {
    readFrameBgra(frameWidth, frameHeight, bgra);
}

}  // namespace quorvane::capture
