#pragma once

#include "timeline/Effect.h"

namespace quorvane {

// Placeholder for the picture effect: draws nothing yet.
class PictureEffect final : public Effect {
  public:
    explicit PictureEffect(const char* /*argument*/) {}
    void render(const EffectState& /*state*/) override {}
};

}  // namespace quorvane
