#include "effects/particle/ParticleTexture.h"

#include "effects/particle/ParticleSheet.h"
#include "image/Image.h"

namespace quorvane {

std::unique_ptr<Texture> buildParticleTexture() {
    auto pixels = std::make_unique<std::uint8_t[]>(kParticleSheetBytes);
    fillParticleSheet(pixels.get());
    // The texture owns its description, which owns the pixels.
    auto desc = std::make_unique<TextureDesc>(RgbaGenerated, pixels.get(), kParticleSheetSize,
                                              kParticleSheetSize, true);
    pixels.release();
    auto texture = std::make_unique<Texture>(desc.get(), true);
    desc.release();
    return texture;
}

}  // namespace quorvane
