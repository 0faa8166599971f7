#pragma once

#include "timeline/Effect.h"

namespace quorvane {

// Multiplies everything drawn so far in the frame by the grey level state.value.
class FadeEffect final : public Effect {
  public:
    explicit FadeEffect(int /*argument*/ = 0) {}
    void render(const EffectState& state) override;
};

}  // namespace quorvane
