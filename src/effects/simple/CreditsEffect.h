#pragma once

#include "timeline/Effect.h"

namespace quorvane {

// Placeholder for the credits effect: draws nothing yet.
class CreditsEffect final : public Effect {
  public:
    explicit CreditsEffect(int /*argument*/) {}
    void render(const EffectState& /*state*/) override {}
};

}  // namespace quorvane
