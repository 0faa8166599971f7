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
    // Draws the active rows at demo time t, after the simulations have taken every grid
    // step before t. Times are expected to rise from frame to frame; to go back, seek first.
    void update(double t);
    // Lets the effects of the rows active at t start the work of the frame at t that can run
    // on other threads (the surfaces' rays), as far as it does not depend on the frames drawn
    // before it; what they started for an earlier time is dropped. An update(t) then finds
    // it done; any other update draws exactly as it would have. Call it between frames, with
    // the viewport set that the frame at t starts in.
    void workAhead(double t);
    // Puts every row, simulation and the shared random sequence exactly where a run from 0 at
    // fps frames per second (frame i at i / fps) stands just before it draws its frame at t:
    // the next update(t) then draws that very frame, streaks included. For t between frames of
    // that run, the run's frames before t are the history. Cost: the simulation steps from
    // the nearest kept state (a snapshot every two seconds of simulated time, the current
    // state when it lies before t), with no drawing.
    void seek(double t, double fps);
    // Destroys the instances in the order of their first rows, then the factories, then the
    // shared resources. Makes no OpenGL call.
    void teardown();

    std::int32_t getRowCount() const { return rowCount; }
    const RowState& rowState(std::int32_t row) const { return rowStates[row]; }
    // Rows drawn by the last update, in drawing order.
    const std::vector<std::int32_t>& getActiveRows() const { return activeRows; }
    const SharedResources* getSharedResources() const { return sharedResources.get(); }

    // Grid points the simulations have stepped through (-1 before the first).
    std::int64_t getGridPoint() const { return gridPoint; }
    std::size_t snapshotCount() const { return snapshots.size(); }

  private:
    struct Snapshot {
        std::int64_t gridPoint;
        std::uint32_t random;
        std::vector<std::shared_ptr<const SimulationSnapshot>> simulations;
    };

    // Rows with start <= t < end into `rows`, in drawing order (higher layers first).
    void collectActive(double t, std::vector<std::int32_t>& rows) const;
    void resetRowStates();
    // The bookkeeping of one frame for row i: its value, times and frame count move on.
    void advanceRow(std::int32_t i, double t);
    // Every grid step before t that has not run yet.
    void stepBefore(double t);
    void saveSnapshot();
    void restoreSnapshot(const Snapshot& snapshot);

    const TimelineEntry* script = nullptr;
    std::unique_ptr<RowState[]> rowStates;
    std::int32_t rowCount = 0;
    std::map<EffectType, std::unique_ptr<EffectFactory>> factories;
    std::unique_ptr<SharedResources> sharedResources;
    // One per (type, instance), in the order of first rows.
    std::vector<std::unique_ptr<Effect>> instances;
    std::vector<std::int32_t> activeRows;

    // The instances that simulate, in the order of their first rows.
    std::vector<Effect*> simulations;
    std::vector<bool> steppedSinceSnapshot;
    std::int64_t gridPoint = -1;
    std::vector<std::int32_t> steppingRows;
    std::vector<std::int32_t> aheadRows;
    // Ascending by grid point; the first is the state right after build.
    std::vector<Snapshot> snapshots;
};

}  // namespace quorvane
