#include "web/PagePiece.h"

#include <cstdlib>

#include "effects/mesh/MeshEffect.h"
#include "fixedfunction/FixedFunction.h"
#include "gl/GlApi.h"
#include "image/Texture.h"
#include "piece/Piece.h"

namespace quorvane::web {

namespace {

// The browser gives the page its memory a page at a time, when first written, and each such
// fault costs (about 3 ms a megabyte on this project's 2-core virtual machine). The heap the
// effects grow into while they play (their buffers and copies, about 35 MB at 1920 x 1080) is
// written here, before Run, rather than in the first frame of each scene. The allocator never
// gives memory back, so what it hands out later comes from these pages.
void warmHeap() {
    constexpr std::size_t bytes = std::size_t{48} << 20;
    constexpr std::size_t page = 4096;
    auto* heap = static_cast<volatile unsigned char*>(std::malloc(bytes));
    if (!heap) return;
    for (std::size_t at = 0; at < bytes; at += page) heap[at] = 0;
    std::free(const_cast<unsigned char*>(heap));
}

}  // namespace

void buildPieceForPage(Piece& piece) {
    teardownPieceForPage(piece);
    piece.build();
    // The meshes go to the GPU now: a scene's first frame would send its mesh (up to 3.4 MB).
    const Sequencer& sequencer = piece.getSequencer();
    for (std::int32_t row = 0; row < sequencer.getRowCount(); ++row) {
        if (const auto* mesh = dynamic_cast<const MeshEffect*>(sequencer.rowState(row).effect))
            keepClientArray(mesh->drawnArray(), mesh->drawnArrayBytes());
    }
    warmHeap();
    // WebGL's glFinish does not wait: reading a pixel does. The pictures the effects uploaded
    // are then on the GPU before Run, and the first frame no longer waits behind them (24 ms
    // here).
    unsigned char pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

void teardownPieceForPage(Piece& piece) {
    if (!piece.built()) return;
    // The effects never delete their textures (their memory outlives the context in the
    // player); a page that builds the piece again gives them back here, while they live.
    deleteTextureObjects();
    releaseCachedArrays();
    piece.teardown();
}

}  // namespace quorvane::web
