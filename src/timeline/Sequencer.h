#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "timeline/Effect.h"
#include "timeline/EffectFactory.h"
#include "timeline/EffectState.h"
#include "timeline/TimelineEntry.h"

namespace quorvane {

struct RowState {
    Effect* effect = nullptr;  // may be shared with other rows of the same (type, instance)
    EffectState state;
};

// Turns a table of rows into effect instances and draws the active rows each frame.
class Sequencer {
  public:
    Sequencer() = default;
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;
    ~Sequencer();

    // The factory is not owned; a second registration of a type replaces the first.
    void registerFactory(EffectFactory* factory);
    // Throws std::runtime_error naming the row when a row's type has no factory.
    void build(std::int32_t rowCount, const TimelineEntry* script);
    void update(double t);
    // Destroys every instance once, then frees every factory's shared resources.
    // Makes no OpenGL call.
    void teardown();

    std::int32_t getRowCount() const { return rowCount; }
    const RowState& rowState(std::int32_t row) const { return rowStates[row]; }
    // Rows drawn by the last update, in drawing order.
    const std::vector<std::int32_t>& getActiveRows() const { return activeRows; }

  private:
    const TimelineEntry* script = nullptr;
    std::unique_ptr<RowState[]> rowStates;
    std::int32_t rowCount = 0;
    std::map<std::int32_t, EffectFactory*> factories;
    std::vector<std::int32_t> activeRows;
};

}  // namespace quorvane
