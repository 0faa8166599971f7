/*
 * Builds a projection whose shape follows the viewport in force at the call, so the viewport must
 * be set beforehand.
 */
#include "gl/Perspective.h"

#include "gl/GlApi.h"

namespace quorvane {

double viewportAspect() {
    // Starting values that give an aspect of 1 should the query write nothing.
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return viewport[3] > 0 ? static_cast<double>(viewport[2]) / static_cast<double>(viewport[3])
                           : 1.0;
}

void loadPerspectiveFromViewport(double fieldOfView, double zNear, double zFar) {
    const double aspect = viewportAspect();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, aspect, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace quorvane
