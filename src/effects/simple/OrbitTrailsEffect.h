#pragma once

#include "timeline/Effect.h"

namespace quorvane {

// Placeholder for the orbit trails effect: draws nothing yet.
class OrbitTrailsEffect final : public Effect {
  public:
    explicit OrbitTrailsEffect(int /*argument*/) {}
    void render(const EffectState& /*state*/) override {}
};

}  // namespace quorvane
