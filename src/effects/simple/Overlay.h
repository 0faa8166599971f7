#pragma once

namespace quorvane {

class Texture;

// The flat state every full-viewport overlay starts from: identity matrices, no lighting,
// depth test or face culling.
void beginOverlay();

// One quad from (x0, y0) to (x1, y1) in viewport coordinates, carrying the whole texture.
void drawTexturedQuad(float x0, float y0, float x1, float y1);

// `texture` at `brightness` on that quad, blended like a screen (source + destination x
// (1 - source)) so it only brightens what lies under it. Leaves texturing and blending off.
void drawScreenBlended(Texture& texture, float brightness, float x0, float y0, float x1, float y1);

}  // namespace quorvane
