#pragma once

#include "timeline/Effect.h"

namespace quorvane {

// Placeholder for the implicit surfaces effect: draws nothing yet.
class SurfaceEffect final : public Effect {
  public:
    explicit SurfaceEffect(int /*argument*/) {}
    void render(const EffectState& /*state*/) override {}
};

}  // namespace quorvane
