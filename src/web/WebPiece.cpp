#include "web/WebPiece.h"

#include <algorithm>
#include <cstdlib>

#include "effects/mesh/MeshEffect.h"
#include "fixedfunction/FixedFunction.h"
#include "gl/Frame.h"
#include "image/Texture.h"
#include "math/Random.h"
#include "piece/DemoScript.h"
#include "piece/PieceResources.h"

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

WebPiece::~WebPiece() { teardown(); }

void WebPiece::build() {
    teardown();
    sharedRandom().setState(1);
    initSequencer(sequencer);
    // The meshes go to the GPU now: a scene's first frame would send its mesh (up to 3.4 MB).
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
    isBuilt = true;
}

void WebPiece::teardown() {
    if (!isBuilt) return;
    // The effects never delete their textures (their memory outlives the context in the
    // player); a page that builds the piece again gives them back here, while they live.
    deleteTextureObjects();
    releaseCachedArrays();
    sequencer.teardown();
    isBuilt = false;
}

void WebPiece::seek(double t, double fps) {
    if (isBuilt) sequencer.seek(t, fps);
}

void WebPiece::drawFrame(double t) {
    if (isBuilt)
        quorvane::drawFrame(sequencer, t);
    else
        beginFrame();
}

const AheadPasses* WebPiece::aheadPasses() const {
    const auto* resources = dynamic_cast<const PieceResources*>(sequencer.getSharedResources());
    return resources ? &resources->surfaceWorkspace.ahead : nullptr;
}

bool WebPiece::workAhead(double t) {
    if (!isBuilt) return false;
    const bool stepping = sequencer.workAhead(t);
    const AheadPasses* ahead = aheadPasses();
    return stepping || (ahead && ahead->queuedPasses() > 0);
}

int WebPiece::aheadPassesOutstanding() const {
    const AheadPasses* ahead = aheadPasses();
    return ahead ? ahead->outstandingPasses() : 0;
}

std::uint64_t WebPiece::aheadPassesTaken() const {
    const AheadPasses* ahead = aheadPasses();
    return ahead ? ahead->taken() : 0;
}

const std::vector<double>& WebPiece::sceneStarts() {
    static const std::vector<double> starts = [] {
        std::vector<double> s{0.0};
        for (const TimelineEntry& row : demoScript) s.push_back(row.start);
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        return s;
    }();
    return starts;
}

}  // namespace quorvane::web
