#include "effects/simple/SlidingOverlayEffect.h"

#include "effects/simple/Overlay.h"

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
    beginOverlay();
    // The strip stays five times wider than high while it grows and drifts right.
    const float vf = static_cast<float>(state.value);
    const float w = (1.0f - vf) * 0.2f + vf * 0.35f;
    const float h = w * 0.2f;
    const float x = vf * -0.4f - (1.0f - vf) * 0.8f;
    drawScreenBlended(*texture, brightness(state.value), x - w, -h, x + w, h);
}

}  // namespace quorvane
