#pragma once

#include <memory>
#include <vector>

#include "effects/surfaces/GradientNoise.h"
#include "effects/surfaces/ImplicitSurface.h"
#include "image/Texture.h"
#include "math/Vec3.h"
#include "timeline/EffectFactory.h"

namespace quorvane {

// What the effects of the piece share, built once per sequencer by initSequencer and released
// at its teardown after the last effect. Its destructor frees memory and joins the ray pool's
// helper threads; it makes no OpenGL call (the context is gone by then).
class PieceResources final : public SharedResources {
  public:
    // Uploads the particle sheet: needs a current OpenGL context.
    PieceResources();

    // The sprite sheet of every particle scene.
    std::unique_ptr<Texture> particleTexture;
    // The orbit trails' scratch array, zero-filled.
    std::vector<Vec3> trailPoints;
    // The surfaces' noise, built once.
    NoiseTables noiseTables;
    // The surfaces' sample cache, ray pool and passes cast ahead.
    SurfaceWorkspace surfaceWorkspace;
};

}  // namespace quorvane
