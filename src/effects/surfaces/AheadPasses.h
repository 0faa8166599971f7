#pragma once

// Surface passes cast ahead: the surfaces of a coming frame are cast on a thread of their own
// while the drawing thread does other things (in the page, while the browser waits for the
// next animation frame), so that frame only draws them. A pass is used only by a draw of
// exactly the surface, phase and view it was cast for; every other draw casts as before, so
// the pictures are the same either way.
//
// Threads: every member function is the drawing thread's. The passes run one after another on
// the object's own thread, while the drawing thread leaves the surfaces and the workspace they
// cast in alone: it settles (waits for every queued pass) before it casts itself, and draws a
// taken pass's batch only.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "effects/surfaces/QuadBatch.h"
#include "effects/surfaces/RayCamera.h"

namespace quorvane {

class ImplicitSurface;

class AheadPasses {
  public:
    // Passes that may wait at once: a frame draws at most two surfaces.
    static constexpr int capacity = 4;

    AheadPasses() = default;
    AheadPasses(const AheadPasses&) = delete;
    AheadPasses& operator=(const AheadPasses&) = delete;
    // Waits for the pass that runs, then ends the thread.
    ~AheadPasses();

    // Whether this build has a thread to cast ahead on (the page's module without threads has
    // none).
    static bool available();

    // Casts `surface` at `phase` for `view` on the thread, after the passes queued before;
    // false when it cannot (no thread, `capacity` passes queued).
    bool queue(ImplicitSurface& surface, float phase, const SurfaceView& view);
    // The batch cast for exactly this surface, phase and view (bit for bit), once its pass
    // has finished; null when none was queued. It stays valid until the next settle.
    QuadBatch* take(const ImplicitSurface& surface, float phase, const SurfaceView& view);
    // Drops every queued pass: a pass that runs stops at its next band, the others do not
    // start. Returns once none runs.
    void settle();
    // True while settle waits: the pass that runs is to stop (its batch is never drawn).
    bool stopRequested() const { return stopping.load(std::memory_order_relaxed); }

    // Passes queued since the last settle.
    int queuedPasses() const;
    // Passes a draw took, and passes dropped unused, so far.
    std::uint64_t taken() const { return takenCount; }
    std::uint64_t dropped() const { return droppedCount; }

  private:
    struct Pass {
        ImplicitSurface* surface = nullptr;
        float phase = 0.0f;
        SurfaceView view;
        bool taken = false;
        QuadBatch batch;
    };

    void loop();
    void waitFor(int count);

    std::array<Pass, capacity> passes;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    int queued = 0;       // passes [0, queued) wait or have run
    int finished = 0;     // passes [0, finished) have run
    bool ending = false;  // the destructor ends the thread
    std::atomic<bool> stopping{false};
    std::uint64_t takenCount = 0;
    std::uint64_t droppedCount = 0;
};

}  // namespace quorvane
