#pragma once

#include "timeline/Effect.h"

namespace quorvane {

// Placeholder for the contour slices effect: draws nothing yet.
class ContourSlicesEffect final : public Effect {
  public:
    explicit ContourSlicesEffect(int /*argument*/) {}
    void render(const EffectState& /*state*/) override {}
};

}  // namespace quorvane
