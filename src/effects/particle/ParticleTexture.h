#pragma once

#include "image/Texture.h"

namespace quorvane {

// The sprite sheet every particle scene draws with; null until built.
extern Texture* particleTexture;

// Generates the sheet and uploads it (needs the GL context). Does nothing when it exists.
void buildParticleTexture();
// Frees the texture and its pixels; no GL call (the context may be gone already).
void freeParticleTexture();

}  // namespace quorvane
