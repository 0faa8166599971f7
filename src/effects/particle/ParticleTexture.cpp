/*
 * Generates the sheet's pixels in memory and hands the buffer over to a square texture.
 */
#include "effects/particle/ParticleTexture.h"

#include <utility>
#include <vector>

#include "effects/particle/ParticleSheet.h"
#include "image/Image.h"

namespace quorvane {

std::unique_ptr<Texture> buildParticleTexture() {
    std::vector<std::uint8_t> pixels(particleSheetBytes);
    // The bare pointer carries no size, so the buffer is sized first.
    fillParticleSheet(pixels.data());
    return std::make_unique<Texture>(
        TextureDesc(RgbaGenerated, std::move(pixels), particleSheetSize, particleSheetSize));
}

}  // namespace quorvane
