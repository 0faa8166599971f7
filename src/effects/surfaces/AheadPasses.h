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
//
// A build without threads (the page's module for hosts without cross-origin isolation) hands
// the passes to a courier instead: another instance of the surfaces, in a worker of the page,
// casts them and the batches come back between frames. A draw takes only a batch that is
// back; it never waits for one.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "effects/surfaces/QuadBatch.h"
#include "effects/surfaces/RayCamera.h"

// The page's module without threads sends its passes by courier.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define QUORVANE_AHEAD_BY_COURIER 1
#endif

namespace quorvane {

class ImplicitSurface;
class AheadPasses;

// Carries passes to surfaces cast elsewhere and brings their batches back: to `from`'s
// receive(), as long as `from` lives. The drawing thread's, like AheadPasses.
class PassCourier {
  public:
    virtual ~PassCourier() = default;
    // Sends pass `ticket`: surface `catalogueNumber` at `phase` for `view`. False when it
    // cannot.
    virtual bool send(AheadPasses& from, std::uint32_t ticket, int catalogueNumber, float phase,
                      const SurfaceView& view) = 0;
    // `passes` is going: nothing arrives for it any more.
    virtual void forget(const AheadPasses& passes) = 0;
};

class AheadPasses {
  public:
    // Passes that may wait at once: a frame draws at most two surfaces.
    static constexpr int capacity = 4;

    AheadPasses() = default;
    AheadPasses(const AheadPasses&) = delete;
    AheadPasses& operator=(const AheadPasses&) = delete;
    // Waits for the pass that runs, then ends the thread.
    ~AheadPasses();

    // Whether passes can be cast ahead: this build has a thread for them, or a courier.
    static bool available();
#if defined(QUORVANE_AHEAD_BY_COURIER)
    // The courier (null: none, the surfaces are cast as drawn).
    static void setCourier(PassCourier* courier);
    // A batch the courier brings back: pass `ticket`'s batch, sized for `vertices` floats and
    // `indices` indices and counted as back, for the courier to fill before any draw; null
    // when no draw waits for it any more.
    QuadBatch* receive(std::uint32_t ticket, std::size_t vertices, std::size_t indices);
#endif

    // Casts `surface` at `phase` for `view` on the thread, after the passes queued before, or
    // sends it by courier; false when it cannot (no thread or courier, `capacity` passes
    // queued, the courier still busy with passes no frame will draw).
    bool queue(ImplicitSurface& surface, float phase, const SurfaceView& view);
    // The batch cast for exactly this surface, phase and view (bit for bit), once its pass
    // has finished; null when none was queued, or a courier's batch is not back yet. It stays
    // valid until the next settle.
    QuadBatch* take(const ImplicitSurface& surface, float phase, const SurfaceView& view);
    // Drops every queued pass: a pass that runs stops at its next band, the others do not
    // start. Returns once none runs.
    void settle();
    // True while settle waits: the pass that runs is to stop (its batch is never drawn).
    bool stopRequested() const { return stopping.load(std::memory_order_relaxed); }

    // Passes queued since the last settle, and those of them whose batch is not ready yet.
    int queuedPasses() const;
    int outstandingPasses() const;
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
        std::uint32_t ticket = 0;  // a courier's pass
        bool back = false;         // its batch has arrived
    };

    std::array<Pass, capacity> passes;
    int queued = 0;  // passes [0, queued) wait or have run
    std::atomic<bool> stopping{false};
    std::uint64_t takenCount = 0;
    std::uint64_t droppedCount = 0;
#if defined(QUORVANE_AHEAD_BY_COURIER)
    // Passes sent before the last settle and not back: while there are any, the other side
    // is busy with passes nobody will draw, and no more are sent.
    int stale = 0;
#else
    void loop();
    void waitFor(int count);

    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    int finished = 0;     // passes [0, finished) have run
    bool ending = false;  // the destructor ends the thread
#endif
};

}  // namespace quorvane
