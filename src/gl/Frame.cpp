/*
 * Frames the drawing of one picture and reads pixels back. drawFrame clears, lets the sequencer
 * draw and waits for completion; the two readers then copy the current read buffer into a vector
 * they resize to fit.
 */
#include "gl/Frame.h"

#include <cstring>

#include "gl/GlApi.h"
#include "timeline/Sequencer.h"

namespace quorvane {

void beginFrame() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadIdentityMatrices();
    glDisable(GL_DEPTH_TEST);
}

void loadIdentityMatrices() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void drawFrame(Sequencer& sequencer, double t) {
    beginFrame();
    sequencer.update(t);
    glFlush();
    glFinish();
}

void readFrameRgb(int width, int height, std::vector<std::uint8_t>& rgb) {
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    rgb.resize(stride * static_cast<std::size_t>(height));
    // Rows must be packed without padding to match the stride: at width 5 a row is 15 bytes, where
    // an alignment of 4 would write 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // OpenGL's first row is the bottom one.
    std::vector<std::uint8_t> row(stride);
    // Swaps rows from the outside in; with an odd height the middle row stays where it is.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = rgb.data() + stride * static_cast<std::size_t>(y);
        std::uint8_t* b = rgb.data() + stride * static_cast<std::size_t>(height - 1 - y);
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
}

// Unlike the RGB reader this keeps OpenGL's order, bottom row first. Four-byte pixels meet the
// alignment of 4 at every width.
void readFrameBgra(int width, int height, std::vector<std::uint8_t>& bgra) {
    bgra.resize(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
}

}  // namespace quorvane
