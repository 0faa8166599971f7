/*
 * Applies the shared letterbox rule to OpenGL: 1920 x 1080 gives y 180, height 720.
 */
#include "gl/Viewport.h"

#include "gl/GlApi.h"

namespace quorvane {

void setLetterboxViewport(int width, int height) {
    const Viewport vp = letterboxViewport(width, height);
    glViewport(vp.x, vp.y, vp.width, vp.height);
}

}  // namespace quorvane
