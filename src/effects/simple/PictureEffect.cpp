#include "effects/simple/PictureEffect.h"

#include "effects/simple/Overlay.h"
#include "gl/GlApi.h"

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
    beginOverlay();
    glDisable(GL_BLEND);
    texture->apply();
    glEnable(GL_TEXTURE_2D);
    const PackedColor tint = PictureSettings::unpack(state.settings).tint;
    glColor3ub(tint.red, tint.green, tint.blue);
    drawTexturedQuad(-1.0f, -1.0f, 1.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

}  // namespace quorvane
