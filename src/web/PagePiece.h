#pragma once

// What the page adds to building the piece and taking it down, for its own OpenGL layer: the
// meshes and the heap made ready before Run, so the first frames do not pay for them, and the
// texture objects and cached arrays given back when the piece goes.

namespace quorvane {
class Piece;
}

namespace quorvane::web {

// Builds the piece (Piece::build) and makes it ready to draw at once.
void buildPieceForPage(Piece& piece);
// Takes the piece down with the GL objects its effects made, while the context lives.
void teardownPieceForPage(Piece& piece);

}  // namespace quorvane::web
