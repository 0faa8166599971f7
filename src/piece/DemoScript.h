#pragma once

#include <array>
#include <cstdint>

#include "cli/Limits.h"
#include "timeline/Sequencer.h"
#include "timeline/TimelineEntry.h"

namespace quorvane {

class PieceResources;

inline constexpr std::int32_t demoScriptRowCount = 62;
// The piece's rows. A constant expression where it is defined, and checked there as the
// program compiles (ScriptChecks.h).
extern const std::array<TimelineEntry, demoScriptRowCount> demoScript;

// Demo time at which the piece closes itself.
inline constexpr double demoEndTime = cli::pieceEndTime;

// Registers the nine effect factories; the effects they build use `shared`, which must
// outlive them.
void registerEffectFactories(Sequencer& sequencer, PieceResources& shared);

// Builds the shared resources (the sequencer keeps them until its teardown) and registers the
// nine factories over them, for a script of the piece's effects. Needs a current OpenGL
// context: the particle sheet uploads now.
PieceResources& registerPieceEffects(Sequencer& sequencer);

// registerPieceEffects, then builds the sequencer from the demo script. Needs a current OpenGL
// context: effects load their files now.
void initSequencer(Sequencer& sequencer);
// initSequencer in steps: registerPieceEffects and Sequencer::beginBuild; the host then calls
// Sequencer::buildStep until it is done.
void beginSequencer(Sequencer& sequencer);

}  // namespace quorvane
