#include "web/PagePiece.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>

#include "effects/mesh/MeshEffect.h"
#include "fixedfunction/FixedFunction.h"
#include "gl/GlApi.h"
#include "image/Texture.h"
#include "piece/Piece.h"

// clang-format off
// A fence after the effects' uploads, which the page polls before it offers Run: WebGL's
// glFinish does not wait, and reading a pixel would, but stalls the page while it does.
EM_JS(void, quorvane_fence_uploads, (), {
    if (Module.quorvaneUploads) GLctx.deleteSync(Module.quorvaneUploads);
    Module.quorvaneUploads = GLctx.fenceSync(GLctx.SYNC_GPU_COMMANDS_COMPLETE, 0);
    GLctx.flush();
});
EM_JS(int, quorvane_fence_passed, (), {
    const fence = Module.quorvaneUploads;
    if (!fence) return 1;
    if (GLctx.getSyncParameter(fence, GLctx.SYNC_STATUS) !== GLctx.SIGNALED) return 0;
    GLctx.deleteSync(fence);
    Module.quorvaneUploads = null;
    return 1;
});
// clang-format on

// 1 once the GPU has what the last build of the piece uploaded.
extern "C" EMSCRIPTEN_KEEPALIVE int quorvane_uploads_done() { return quorvane_fence_passed(); }

namespace quorvane::web {

namespace {

// The browser gives the page its memory a page at a time, when first written, and each such
// fault costs (about 3 ms a megabyte on this project's 2-core virtual machine). The heap the
// effects grow into while they play (their buffers and copies, about 35 MB at 1920 x 1080) is
// written before Run, rather than in the first frame of each scene. The allocator never gives
// memory back, so what it hands out later comes from these pages.
constexpr std::size_t warmBytes = std::size_t{48} << 20;
constexpr std::size_t memoryPage = 4096;
// Written a part a step, so that no step holds the page for long (a phone's 3 MB: about 10 ms).
constexpr std::size_t warmBytesPerStep = std::size_t{3} << 20;

}  // namespace

PagePreparation::~PagePreparation() { std::free(heap); }

bool PagePreparation::step() {
    switch (stage) {
        case Stage::Begin:
            teardownPieceForPage(piece);
            piece.beginBuild();
            stage = Stage::Build;
            return false;
        case Stage::Build:
            // An effect a step.
            if (piece.buildStep()) stage = Stage::Meshes;
            return false;
        case Stage::Meshes: {
            // The meshes go to the GPU now, one a step: a scene's first frame would send its
            // mesh (up to 3.4 MB).
            const Sequencer& sequencer = piece.getSequencer();
            for (; row < sequencer.getRowCount(); ++row) {
                const auto* mesh = dynamic_cast<const MeshEffect*>(sequencer.rowState(row).effect);
                if (mesh && uploaded.insert(mesh).second) {
                    keepClientArray(mesh->drawnArray(), mesh->drawnArrayBytes());
                    return false;
                }
            }
            stage = Stage::Heap;
            return false;
        }
        case Stage::Heap:
            if (!heap) heap = static_cast<unsigned char*>(std::malloc(warmBytes));
            if (heap && warmed < warmBytes) {
                auto* pages = static_cast<volatile unsigned char*>(heap);
                const std::size_t until = std::min(warmBytes, warmed + warmBytesPerStep);
                for (; warmed < until; warmed += memoryPage) pages[warmed] = 0;
                return false;
            }
            std::free(heap);
            heap = nullptr;
            // The pictures the effects uploaded are on the GPU before Run (the page waits for
            // this fence), and the first frame no longer waits behind them (24 ms here).
            quorvane_fence_uploads();
            stage = Stage::Done;
            return true;
        case Stage::Done:
            return true;
    }
    return true;
}

void buildPieceForPage(Piece& piece) {
    PagePreparation preparation(piece);
    while (!preparation.step()) {
    }
}

void teardownPieceForPage(Piece& piece) {
    if (!piece.holdsEffects()) return;
    // The effects never delete their textures (their memory outlives the context in the
    // player); a page that builds the piece again gives them back here, while they live.
    deleteTextureObjects();
    releaseCachedArrays();
    piece.teardown();
}

}  // namespace quorvane::web
