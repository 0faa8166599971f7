/*
 * Builds the shared resources in member declaration order, starting with the texture;
 * surfaceWorkspace is left to its default initialization.
 */
#include "piece/PieceResources.h"

#include "effects/particle/ParticleTexture.h"
#include "effects/simple/OrbitTrailsEffect.h"

namespace quorvane {

PieceResources::PieceResources()
    : particleTexture(buildParticleTexture()),
      trailPoints(static_cast<std::size_t>(OrbitTrailsEffect::trailPointCapacity)),
      noiseTables(buildNoiseTables()) {}

}  // namespace quorvane
