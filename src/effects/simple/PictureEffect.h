#pragma once

#include <memory>

#include "image/Texture.h"
#include "timeline/Effect.h"
#include "timeline/SettingsWord.h"

namespace quorvane {

// A type 5 row's settings word: the tint; bits 24-31 unused. White shows the picture as it is.
struct PictureSettings {
    PackedColor tint;

    static constexpr PictureSettings unpack(std::uint32_t word) {
        return {PackedColor::unpack(word)};
    }
    constexpr std::uint32_t pack() const { return tint.pack(); }
};

// Fills the viewport with one picture, tinted as its PictureSettings say, drawn opaquely so
// later rows can draw over it. A picture that does not load draws nothing.
class PictureEffect final : public Effect {
  public:
    explicit PictureEffect(const char* path);
    void render(const EffectState& state) override;

    std::unique_ptr<Texture> texture;
};

}  // namespace quorvane
