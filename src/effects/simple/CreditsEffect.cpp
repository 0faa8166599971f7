#include "effects/simple/CreditsEffect.h"

#include <GL/gl.h>

#include "effects/simple/Overlay.h"

namespace quorvane {

CreditsEffect::CreditsEffect(int /*argument*/) : texture(loadTexture(picturePath)) {}

float CreditsEffect::brightness(double value) {
    if (value < 0.35f) return static_cast<float>(value * 2.857142925262451f);
    if (value > 0.65f) return static_cast<float>((1.0 - value) * 2.857142857142857);
    return 1.0f;
}

void CreditsEffect::render(const EffectState& state) {
    if (!texture) return;
    beginOverlay();
    glDisable(GL_TEXTURE_2D);
    const float b = brightness(state.value);
    glEnable(GL_TEXTURE_2D);
    // screen blend: source + destination x (1 - source)
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glEnable(GL_BLEND);
    texture->apply();
    glColor4f(b, b, b, b);
    drawTexturedQuad(-0.5f, -0.1f, 0.5f, 0.1f);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

}  // namespace quorvane
