/*
 * Shared helpers for flat drawing over the whole viewport: callers set the state with
 * beginOverlay, then draw a quad.
 */
#include "effects/simple/Overlay.h"

#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "image/Texture.h"

namespace quorvane {

void beginOverlay() {
    // With identity matrices, -1 to 1 spans the viewport on both axes.
    loadIdentityMatrices();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

void drawTexturedQuad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x0, y0);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x1, y0);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x1, y1);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x0, y1);
    glEnd();
}

void drawScreenBlended(Texture& texture, float brightness, float x0, float y0, float x1, float y1) {
    glEnable(GL_TEXTURE_2D);
    // A source of 0.5 over 0.5 gives 0.5 + 0.5 x 0.5 = 0.75; black changes nothing.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glEnable(GL_BLEND);
    texture.apply();
    glColor4f(brightness, brightness, brightness, brightness);
    drawTexturedQuad(x0, y0, x1, y1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

}  // namespace quorvane
