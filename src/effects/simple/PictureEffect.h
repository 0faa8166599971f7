#pragma once

#include <memory>

#include "image/Texture.h"
#include "timeline/Effect.h"

namespace quorvane {

// Fills the viewport with one picture, tinted by the row's settings (0x00RRGGBB), drawn
// opaquely so later rows can draw over it. A picture that does not load draws nothing.
class PictureEffect final : public Effect {
  public:
    explicit PictureEffect(const char* path);
    void render(const EffectState& state) override;

    std::unique_ptr<Texture> texture;
};

}  // namespace quorvane
