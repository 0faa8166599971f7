#include "effects/simple/SlidingOverlayEffect.h"

#include <GL/gl.h>

namespace quorvane {

SlidingOverlayEffect::SlidingOverlayEffect(int /*argument*/) : texture(loadTexture(picturePath)) {}

float SlidingOverlayEffect::brightness(double value) {
    const float vf = static_cast<float>(value);
    if (value < 0.25) return vf * 4.0f;
    if (vf > 0.75f) return (1.0f - vf) * 4.0f;
    return 1.0f;
}

void SlidingOverlayEffect::render(const EffectState& state) {
    if (!texture) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    const float c = brightness(state.value);
    glEnable(GL_TEXTURE_2D);
    // screen blend: source + destination x (1 - source)
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glEnable(GL_BLEND);
    texture->apply();
    // The strip stays five times wider than high while it grows and drifts right.
    const float vf = static_cast<float>(state.value);
    const float w = (1.0f - vf) * 0.2f + vf * 0.35f;
    const float h = w * 0.2f;
    const float x = vf * -0.4f - (1.0f - vf) * 0.8f;
    glColor4f(c, c, c, c);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x - w, -h);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x + w, -h);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x + w, h);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x - w, h);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

}  // namespace quorvane
