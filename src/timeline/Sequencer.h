#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "timeline/AheadThread.h"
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
//
// Threads: the drawing thread's. workAhead may take simulation steps on a thread of its own;
// build, update, workAhead, seek, teardown, getGridPoint and snapshotCount wait for them
// first; rowState, getActiveRows, getRowCount and getSharedResources read nothing those steps
// change; registerFactory and adoptShared come before build.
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
    // build in steps, so that a host can answer between them (the page, which must not hold
    // the browser for long): beginBuild, then buildStep until it returns true, each step one
    // row's effect. The same effects, built in the same order, as build makes.
    void beginBuild(std::int32_t rowCount, const TimelineEntry* script);
    bool buildStep();
    // Draws the active rows at demo time t, after the simulations have taken every grid
    // step before t. Times are expected to rise from frame to frame; to go back, seek first.
    void update(double t);
    // Lets the effects of the rows active at t start the work of the frame at t that can run
    // on other threads (the surfaces' rays), as far as it does not depend on the frames drawn
    // before it; what they started for an earlier time is dropped. Where this build has
    // threads and a simulation's row is active at t, the simulations also take the grid steps
    // before t on a thread. An update(t) then finds it done; any other update draws exactly
    // as it would have (steps that belong after its time are taken back). Call it between
    // frames, with the viewport set that the frame at t starts in. True when steps were
    // started.
    bool workAhead(double t);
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
    std::int64_t getGridPoint() const;
    std::size_t snapshotCount() const;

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
    // Every grid step before t that has not run yet; `ahead`: steps taken ahead of their
    // frame, each simulation held before its first.
    void stepBefore(double t, bool ahead = false);
    // The ahead thread's work: the steps before t, taken so that they can be taken back.
    void stepAhead(double t);
    // Waits for steps taken ahead.
    void settle() const;
    // After settle: takes back every step taken ahead when any of them belongs at or after t.
    void takeBackStepsFrom(double t);
    void saveSnapshot();
    void restoreSnapshot(const Snapshot& snapshot);

    const TimelineEntry* script = nullptr;
    std::unique_ptr<RowState[]> rowStates;
    std::int32_t rowCount = 0;
    std::map<EffectType, std::unique_ptr<EffectFactory>> factories;
    std::unique_ptr<SharedResources> sharedResources;
    // One per (type, instance), in the order of first rows.
    std::vector<std::unique_ptr<Effect>> instances;
    // While built in steps: the rows done (rowCount + 1 once finished), and each instance
    // made so far, by (type, instance).
    std::int32_t rowsBuilt = 0;
    std::map<std::pair<EffectType, std::int32_t>, Effect*> builtInstances;
    std::vector<std::int32_t> activeRows;

    // The instances that simulate, in the order of their first rows.
    std::vector<Effect*> simulations;
    std::vector<bool> steppedSinceSnapshot;
    std::int64_t gridPoint = -1;
    std::vector<std::int32_t> steppingRows;
    std::vector<std::int32_t> aheadRows;
    // Ascending by grid point; the first is the state right after build.
    std::vector<Snapshot> snapshots;

    // Steps taken ahead, and where they started: the grid point, the shared random sequence,
    // the snapshot bookkeeping, and the simulations held before their first step.
    std::unique_ptr<AheadThread> aheadSteps;
    bool holding = false;
    std::int64_t heldGridPoint = -1;
    std::uint32_t heldRandom = 0;
    std::vector<bool> heldStepped;
    std::vector<Effect*> held;
};

}  // namespace quorvane
