/*
 * Covers the viewport with one grey quad that scales the frame: 1 leaves it unchanged, 0.5 halves
 * it and 0 makes it black.
 */
#include "effects/simple/FadeEffect.h"

#include "effects/simple/Overlay.h"
#include "gl/GlApi.h"

namespace quorvane {

void FadeEffect::render(const EffectState& state) {
    beginOverlay();
    // A texture left enabled would alter the grey level.
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_FLAT);
    // destination x source colour
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_BLEND);
    glBegin(GL_QUADS);
    const double v = state.value;
    glColor3d(v, v, v);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
}

}  // namespace quorvane
