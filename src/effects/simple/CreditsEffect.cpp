#include "effects/simple/CreditsEffect.h"

#include <GL/gl.h>

namespace quorvane {

CreditsEffect::CreditsEffect(int /*argument*/) : texture(loadTexture(picturePath)) {}

float CreditsEffect::brightness(double value) {
    if (value < 0.35f) return static_cast<float>(value * 2.857142925262451f);
    if (value > 0.65f) return static_cast<float>((1.0 - value) * 2.857142857142857);
    return 1.0f;
}

void CreditsEffect::render(const EffectState& state) {
    if (!texture) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    const float b = brightness(state.value);
    glEnable(GL_TEXTURE_2D);
    // screen blend: source + destination x (1 - source)
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glEnable(GL_BLEND);
    texture->apply();
    glColor4f(b, b, b, b);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-0.5f, -0.1f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(0.5f, -0.1f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(0.5f, 0.1f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-0.5f, 0.1f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

}  // namespace quorvane
