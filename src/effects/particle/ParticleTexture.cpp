#include "effects/particle/ParticleTexture.h"

#include <new>

#include "effects/particle/ParticleSheet.h"
#include "image/Image.h"

namespace quorvane {

Texture* particleTexture = nullptr;

void buildParticleTexture() {
    if (particleTexture != nullptr) return;
    auto* pixels = new (std::nothrow) std::uint8_t[kParticleSheetBytes];
    if (pixels == nullptr) return;
    fillParticleSheet(pixels);
    auto* desc = new (std::nothrow)
        TextureDesc(RgbaGenerated, pixels, kParticleSheetSize, kParticleSheetSize, true);
    if (desc == nullptr) {
        delete[] pixels;
        return;
    }
    particleTexture = new (std::nothrow) Texture(desc, true);
    if (particleTexture == nullptr) delete desc;
}

void freeParticleTexture() {
    // The texture owns its description, which owns the pixels.
    delete particleTexture;
    particleTexture = nullptr;
}

}  // namespace quorvane
