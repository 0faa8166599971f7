/*
 * Guards a sequencer with two flags that are never both set: neither means empty, then building,
 * then built. Seeking, drawing rows and working ahead need the built state. Building again tears
 * down first, so each build starts from nothing.
 */
#include "piece/Piece.h"

#include "effects/surfaces/AheadPasses.h"
#include "gl/Frame.h"
#include "math/Random.h"
#include "piece/DemoScript.h"
#include "piece/PieceResources.h"

namespace quorvane {

void Piece::build() {
    beginBuild();
    while (!buildStep()) {
    }
}

void Piece::beginBuild() {
    teardown();
    sharedRandom().setState(1);
    // Set before the call below: if that throws, teardown still sees a build begun and releases
    // what the sequencer holds.
    isBuilding = true;
    beginSequencer(sequencer);
}

bool Piece::buildStep() {
    if (isBuilt) return true;
    if (!isBuilding || !sequencer.buildStep()) return false;
    isBuilding = false;
    isBuilt = true;
    return true;
}

void Piece::teardown() {
    if (!isBuilt && !isBuilding) return;
    sequencer.teardown();
    isBuilt = false;
    isBuilding = false;
}

void Piece::seek(double t, double fps) {
    if (isBuilt) sequencer.seek(t, fps);
}

void Piece::drawFrame(double t) {
    if (isBuilt) {
        quorvane::drawFrame(sequencer, t);
    } else {
        beginFrame();
    }
}

const AheadPasses* Piece::aheadPasses() const {
    const auto* resources = dynamic_cast<const PieceResources*>(sequencer.getSharedResources());
    return resources ? &resources->surfaceWorkspace.ahead : nullptr;
}

bool Piece::workAhead(double t) {
    if (!isBuilt) return false;
    // Called before the queue is read, so passes it queues are counted in the result.
    const bool stepping = sequencer.workAhead(t);
    const AheadPasses* ahead = aheadPasses();
    return stepping || (ahead && ahead->queuedPasses() > 0);
}

std::uint64_t Piece::aheadPassesTaken() const {
    const AheadPasses* ahead = aheadPasses();
    return ahead ? ahead->taken() : 0;
}

int Piece::aheadPassesOutstanding() const {
    const AheadPasses* ahead = aheadPasses();
    return ahead ? ahead->outstandingPasses() : 0;
}

}  // namespace quorvane
