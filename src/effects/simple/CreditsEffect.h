#pragma once

#include <memory>

#include "image/Texture.h"
#include "timeline/Effect.h"

namespace quorvane {

// "data/credits.png" in a strip across the middle of the viewport, blended like a screen so
// it brightens what lies under it; fades in, holds and fades out as the value runs 0 to 1.
class CreditsEffect final : public Effect {
  public:
    static constexpr const char* picturePath = "data/credits.png";

    explicit CreditsEffect(int argument = 0);
    void render(const EffectState& state) override;

    // 0 at value 0, 1 from 0.35 to 0.65, 0 again at 1.
    static float brightness(double value);

    std::unique_ptr<Texture> texture;
};

}  // namespace quorvane
