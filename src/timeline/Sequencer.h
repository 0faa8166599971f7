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
    Effect* effect = nullptr;  // owned by the sequencer; shared by the rows of one instance
    EffectState state;
};

// Turns a table of rows into effect instances and draws the active rows each frame.
class Sequencer {
  public:
    Sequencer() = default;
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;
    ~Sequencer();

    // A second registration of a type replaces the first.
    void registerFactory(std::unique_ptr<EffectFactory> factory);
    // Kept until teardown, after every instance is gone.
    void adoptShared(std::unique_ptr<SharedResources> resources);
    // Throws std::runtime_error naming the row when a row's type has no factory; an exception
    // from an effect's constructor passes on.
    void build(std::int32_t rowCount, const TimelineEntry* script);
    void update(double t);
    // Destroys the instances in the order of their first rows, then the factories, then the
    // shared resources. Makes no OpenGL call.
    void teardown();

    std::int32_t getRowCount() const { return rowCount; }
    const RowState& rowState(std::int32_t row) const { return rowStates[row]; }
    // Rows drawn by the last update, in drawing order.
    const std::vector<std::int32_t>& getActiveRows() const { return activeRows; }
    const SharedResources* sharedResources() const { return shared.get(); }

  private:
    const TimelineEntry* script = nullptr;
    std::unique_ptr<RowState[]> rowStates;
    std::int32_t rowCount = 0;
    std::map<std::int32_t, std::unique_ptr<EffectFactory>> factories;
    std::unique_ptr<SharedResources> shared;
    // One per (type, instance), in the order of first rows.
    std::vector<std::unique_ptr<Effect>> instances;
    std::vector<std::int32_t> activeRows;
};

}  // namespace quorvane
