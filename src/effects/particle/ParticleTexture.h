#pragma once

#include <memory>

#include "image/Texture.h"

namespace quorvane {

// Generates the sprite sheet every particle scene draws with and uploads it (needs the GL
// context). Throws std::bad_alloc when memory is exhausted.
std::unique_ptr<Texture> buildParticleTexture();

}  // namespace quorvane
