#pragma once

#include <memory>

#include "image/Texture.h"
#include "timeline/Effect.h"

namespace quorvane {

// "data/move.png" as a strip in the left half of the viewport that drifts right and grows as
// the value runs 0 to 1, fading in over the first quarter and out over the last; blended like
// a screen.
class SlidingOverlayEffect final : public Effect {
  public:
    static constexpr const char* picturePath = "data/move.png";

    explicit SlidingOverlayEffect(int argument = 0);
    void render(const EffectState& state) override;

    // 0 at value 0, 1 from 0.25 to 0.75, 0 again at 1.
    static float brightness(double value);

    std::unique_ptr<Texture> texture;
};

}  // namespace quorvane
