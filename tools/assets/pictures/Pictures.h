#pragma once

#include <string>

#include "Canvas.h"

namespace quorvane::pictures {

// dom.jpg: a lone tower on a rocky islet at dusk, ray-marched (1024 x 512, RGB).
Canvas makeDusk(int width, int height);

// move.png: the piece's name in thin geometric letters with hairlines, light on black.
Canvas makeNameStrip();
// credits.png: one line of credits set in `fontPath`, light on black. Empty canvas and
// `error` set when the font cannot be used.
Canvas makeCredits(const std::string& fontPath, std::string* error);

// The surface textures, 256 x 256 each.
Canvas makeSimpleChecker();      // 1simple.jpg
Canvas makePainterlyWarm();      // 2obr.jpg
Canvas makeAlphaBars();          // 3alphabar.png (RGBA)
Canvas makeStarField();          // 4stars.png (grey)
Canvas makeFractal();            // 5fractal.jpg
Canvas makeSimpleDots();         // 6simple.jpg
Canvas makeSphereEnvironment();  // 7envmap.jpg
Canvas makePainterlyDark();      // 8obr.jpg
Canvas makeCircles();            // circles1.png
Canvas makeRings();              // circles2.png
Canvas makeConcentric();         // concentric5.png
Canvas makeMarble();             // ktex.jpg
Canvas makeWarpedGrid();         // distorted.jpg

}  // namespace quorvane::pictures
