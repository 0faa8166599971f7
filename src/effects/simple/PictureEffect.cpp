#include "effects/simple/PictureEffect.h"

#include <GL/gl.h>

namespace quorvane {

PictureEffect::PictureEffect(const char* path) : texture(loadTexture(path)) {
    if (!texture) return;
    // Clamped, so the edges do not pick up the opposite side of the picture.
    texture->wrapS = GL_CLAMP;
    texture->wrapT = GL_CLAMP;
    texture->dirty = true;
}

void PictureEffect::render(const EffectState& state) {
    if (!texture) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    texture->apply();
    glEnable(GL_TEXTURE_2D);
    const std::uint32_t tint = state.settings;
    glColor3ub(static_cast<GLubyte>(tint >> 16), static_cast<GLubyte>(tint >> 8),
               static_cast<GLubyte>(tint));
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

}  // namespace quorvane
