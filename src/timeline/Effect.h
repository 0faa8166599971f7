#pragma once

#include <cstdint>
#include <memory>

#include "timeline/EffectState.h"

namespace quorvane {

// What a simulation holds between its steps, kept so that a seek can return to it.
class SimulationSnapshot {
  public:
    virtual ~SimulationSnapshot() = default;
};

// Base of every visual effect. Destructors release memory only: they run after the
// OpenGL context is gone.
class Effect {
  public:
    virtual ~Effect() = default;
    virtual void render(const EffectState& state) = 0;

    // An effect that carries a simulation advances it only here, one step for each point of
    // the 1/60 s grid (TimeGrid.h) that lies in one of its rows, before the frames after that
    // point are drawn: state.time is the grid point, state.previousTime the point before it
    // (the row's start on the row's first step). render draws the states of the grid.
    virtual bool simulates() const { return false; }
    virtual void step(const EffectState& state, std::int64_t gridPoint) {
        (void)state;
        (void)gridPoint;
    }
    // The simulation as it stands, and back to such a state (null: nothing to keep).
    virtual std::shared_ptr<const SimulationSnapshot> saveSimulation() const { return nullptr; }
    virtual void restoreSimulation(const SimulationSnapshot& snapshot) { (void)snapshot; }
    // Keeps everything the steps change and the next render reads, so that steps taken ahead
    // of their frame can be taken back exactly; restoreHeldSimulation puts it back. Called
    // from the thread that steps; no allocation once the effect has held once.
    virtual void holdSimulation() {}
    virtual void restoreHeldSimulation() {}

    // Work of a coming frame that can run on other threads before it is drawn (casting its
    // rays), for the state the row will have then: started now, used by the render of exactly
    // that state, dropped by dropWorkAhead. It never changes what a frame shows.
    virtual void workAhead(const EffectState& state) { (void)state; }
    // Waits for the work started ahead and drops what no render used.
    virtual void dropWorkAhead() {}
    // A frame a seek passes over: keep whatever the next frame takes from this one (such as
    // the screen positions motion streaks start from) without drawing anything.
    virtual void skip(const EffectState& state) { (void)state; }
};

}  // namespace quorvane
