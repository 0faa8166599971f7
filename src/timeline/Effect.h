#pragma once

#include "timeline/EffectState.h"

namespace quorvane {

// Base of every visual effect. Destructors release memory only: they run after the
// OpenGL context is gone.
class Effect {
  public:
    virtual ~Effect() = default;
    virtual void render(const EffectState& state) = 0;
};

}  // namespace quorvane
