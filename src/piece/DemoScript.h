#pragma once

#include <cstdint>

#include "cli/Limits.h"
#include "timeline/Sequencer.h"
#include "timeline/TimelineEntry.h"

namespace quorvane {

class PieceResources;

inline constexpr std::int32_t demoScriptRowCount = 62;
extern const TimelineEntry demoScript[demoScriptRowCount];

// Demo time at which the piece closes itself.
inline constexpr double demoEndTime = cli::pieceEndTime;

// Registers the nine effect factories (types 2, 1, 0, 3, 4, 5, 6, 7, 8); the effects they
// build use `shared`, which must outlive them.
void registerEffectFactories(Sequencer& sequencer, PieceResources& shared);

// Builds the shared resources (the sequencer keeps them until its teardown) and registers the
// nine factories over them, for a script of the piece's effects. Needs a current OpenGL
// context: the particle sheet uploads now.
PieceResources& registerPieceEffects(Sequencer& sequencer);

// registerPieceEffects, then builds the sequencer from the demo script. Needs a current OpenGL
// context: effects load their files now.
void initSequencer(Sequencer& sequencer);

// The program's one sequencer.
Sequencer& demoSequencer();

}  // namespace quorvane
