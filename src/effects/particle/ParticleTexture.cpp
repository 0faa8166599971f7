#include "effects/particle/ParticleTexture.h"

#include <utility>
#include <vector>

#include "effects/particle/ParticleSheet.h"
#include "image/Image.h"

namespace quorvane {

Texture* particleTexture = nullptr;

void buildParticleTexture() {
    if (particleTexture != nullptr) return;
    std::vector<std::uint8_t> pixels(kParticleSheetBytes);
    fillParticleSheet(pixels.data());
    particleTexture = new Texture(
        TextureDesc(RgbaGenerated, std::move(pixels), kParticleSheetSize, kParticleSheetSize));
}

void freeParticleTexture() {
    delete particleTexture;
    particleTexture = nullptr;
}

}  // namespace quorvane
