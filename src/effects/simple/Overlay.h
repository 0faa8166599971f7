#pragma once

namespace quorvane {

// The flat state every full-viewport overlay starts from: identity matrices, no lighting,
// depth test or face culling.
void beginOverlay();

// One quad from (x0, y0) to (x1, y1) in viewport coordinates, carrying the whole texture.
void drawTexturedQuad(float x0, float y0, float x1, float y1);

}  // namespace quorvane
