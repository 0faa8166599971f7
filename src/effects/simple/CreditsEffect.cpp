#include "effects/simple/CreditsEffect.h"

#include "effects/simple/Overlay.h"

namespace quorvane {

CreditsEffect::CreditsEffect(int /*argument*/) : texture(loadTexture(picturePath)) {}

float CreditsEffect::brightness(double value) {
    // Both sides scale by 1 / 0.35, the rising one by its float (2.857142925262451f), the
    // falling one by its double: the two roundings the fade has always had, so it passes
    // through the same grey levels.
    if (value < 0.35f) return static_cast<float>(value * 2.857142925262451f);
    if (value > 0.65f) return static_cast<float>((1.0 - value) * 2.857142857142857);
    return 1.0f;
}

void CreditsEffect::render(const EffectState& state) {
    if (!texture) return;
    beginOverlay();
    drawScreenBlended(*texture, brightness(state.value), -0.5f, -0.1f, 0.5f, 0.1f);
}

}  // namespace quorvane
