#pragma once

#include "image/Texture.h"

namespace quorvane {

// Texture coordinate generation of the implicit surfaces, for the active texture unit.
void setPlanarTexGen(float x, float y, float z, float scale, bool objectSpace);
void setSphereTexGen();
// Modes 1..7; 0 and 8 and above leave generation unchanged.
void applyTexGenMode(int mode, float angle);

// Places `texture` on unit 0 (modulate) or another unit (add), enables 2D texturing there and
// sets texture coordinate generation `mode` at `angle`.
void applyOnUnit(Texture& texture, int unit, int mode, float angle);

}  // namespace quorvane
