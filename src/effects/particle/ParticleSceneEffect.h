#pragma once

#include "timeline/Effect.h"

namespace quorvane {

// Placeholder for the particle scene effect: draws nothing yet.
class ParticleSceneEffect final : public Effect {
  public:
    explicit ParticleSceneEffect(int /*argument*/) {}
    void render(const EffectState& /*state*/) override {}
};

}  // namespace quorvane
