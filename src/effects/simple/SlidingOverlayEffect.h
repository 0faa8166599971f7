#pragma once

#include "timeline/Effect.h"

namespace quorvane {

// Placeholder for the a sliding overlay effect: draws nothing yet.
class SlidingOverlayEffect final : public Effect {
  public:
    explicit SlidingOverlayEffect(int /*argument*/) {}
    void render(const EffectState& /*state*/) override {}
};

}  // namespace quorvane
