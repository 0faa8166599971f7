#pragma once

#include "timeline/Effect.h"

namespace quorvane {

// Placeholder for the mesh fly-through effect: draws nothing yet.
class MeshEffect final : public Effect {
  public:
    explicit MeshEffect(const char* /*argument*/) {}
    void render(const EffectState& /*state*/) override {}
};

}  // namespace quorvane
