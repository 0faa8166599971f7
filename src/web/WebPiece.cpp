#include "web/WebPiece.h"

#include <algorithm>

#include "gl/Frame.h"
#include "image/Texture.h"
#include "math/Random.h"
#include "piece/DemoScript.h"
#include "piece/PieceResources.h"
#include "web/fixedfunction/FixedFunction.h"

namespace quorvane::web {

WebPiece::~WebPiece() { teardown(); }

void WebPiece::build() {
    teardown();
    sharedRandom().setState(1);
    initSequencer(sequencer);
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
    sequencer.workAhead(t);
    const AheadPasses* ahead = aheadPasses();
    return ahead && ahead->queuedPasses() > 0;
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
