#pragma once

// What the page adds to building the piece and taking it down, for its own OpenGL layer: the
// meshes and the heap made ready before Run, so the first frames do not pay for them, and the
// texture objects and cached arrays given back when the piece goes.

#include <cstddef>
#include <cstdint>
#include <set>

namespace quorvane {
class Piece;
}

namespace quorvane::web {

// Builds the piece (Piece::build) and makes it ready to draw at once.
void buildPieceForPage(Piece& piece);

// buildPieceForPage in steps, none of which holds the page for long, so the page answers
// while the piece is prepared: the effects built one at a time, each mesh sent to the GPU, the
// heap written a part at a time, then a fence the page waits for.
class PagePreparation {
  public:
    explicit PagePreparation(Piece& piece_) : piece(piece_) {}
    PagePreparation(const PagePreparation&) = delete;
    PagePreparation& operator=(const PagePreparation&) = delete;
    ~PagePreparation();
    // The next step; true once the piece is ready.
    bool step();

  private:
    enum class Stage { Begin, Build, Meshes, Heap, Done };
    Piece& piece;
    Stage stage = Stage::Begin;
    std::int32_t row = 0;
    std::set<const void*> uploaded;  // meshes sent, once each (rows share an instance)
    unsigned char* heap = nullptr;
    std::size_t warmed = 0;
};
// Takes the piece down with the GL objects its effects made, while the context lives.
void teardownPieceForPage(Piece& piece);

}  // namespace quorvane::web
