#pragma once

#include <array>
#include <memory>

#include "image/Texture.h"
#include "timeline/Effect.h"

namespace quorvane {

// The picture of each texture slot (null: the slot stays empty).
extern const char* const surfaceTextureFiles[16];

// Effect type 7: one implicit surface per row, lit, through a camera path, with two texture
// units whose coordinates OpenGL generates. The settings word holds six 4-bit fields, from the
// top: surface, camera path, unit 0 slot, unit 0 generation mode, unit 1 slot, unit 1 mode.
class SurfaceEffect final : public Effect {
  public:
    // Loads the pictures (needs a current context) and builds the noise tables.
    explicit SurfaceEffect(int argument);
    void render(const EffectState& state) override;
    // Puts a slot's texture on unit 0 or 1 with generation `mode`; an empty slot leaves the
    // unit untouched.
    void bindTextureUnit(int unit, int slot, int mode);

    std::array<std::unique_ptr<Texture>, 16> textures;
    float phase = 0.0f;
};

}  // namespace quorvane
