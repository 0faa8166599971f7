/*
 * Keeps up to four surface passes cast before the draw that needs them. In both builds queue fills
 * the next slot, take gives a draw the batch of a matching slot, and settle empties the queue so
 * that slots are reused from the first. One build numbers passes with tickets and lets a courier
 * fill the batches; the other runs them in slot order on one worker thread, whose progress is
 * shared through counters under a mutex.
 */
#include "effects/surfaces/AheadPasses.h"

#include <cstring>
#include <system_error>

#include "effects/surfaces/ImplicitSurface.h"

namespace quorvane {

namespace {

bool sameView(const SurfaceView& a, const SurfaceView& b) {
    return std::memcmp(a.viewport, b.viewport, sizeof a.viewport) == 0 &&
           std::memcmp(a.projection, b.projection, sizeof a.projection) == 0 &&
           std::memcmp(a.modelview, b.modelview, sizeof a.modelview) == 0;
}

// Compares the phase by its bits, as the view is: 0.0f and -0.0f count as different, and a NaN
// phase matches the same NaN, which == would refuse.
bool samePass(const ImplicitSurface* a, float phaseA, const SurfaceView& viewA,
              const ImplicitSurface* b, float phaseB, const SurfaceView& viewB) {
    return a == b && std::memcmp(&phaseA, &phaseB, sizeof phaseA) == 0 && sameView(viewA, viewB);
}

}  // namespace

#if defined(QUORVANE_AHEAD_BY_COURIER)

namespace {

PassCourier* courier = nullptr;
// Tickets count across instances, so a batch for a piece built before is never taken for one
// of the piece built now.
std::uint32_t nextTicket = 1;

}  // namespace

void AheadPasses::setCourier(PassCourier* c) { courier = c; }

QuadBatch* AheadPasses::receive(std::uint32_t ticket, std::size_t vertices, std::size_t indices) {
    for (int i = 0; i < queued; ++i) {
        Pass& pass = passes[static_cast<std::size_t>(i)];
        if (pass.ticket != ticket || pass.back) continue;
        pass.batch.vertices.resize(vertices);
        pass.batch.indices.resize(indices);
        pass.back = true;
        return &pass.batch;
    }
    // The ticket belongs to a pass settled before it came back. If settle left stale at 1, this
    // late batch brings it to 0 and queue sends again.
    if (stale > 0) --stale;
    return nullptr;
}

bool AheadPasses::available() { return courier != nullptr; }

AheadPasses::~AheadPasses() {
    if (courier) courier->forget(*this);
}

bool AheadPasses::queue(ImplicitSurface& surface, float phase, const SurfaceView& view) {
    if (!courier || stale > 0 || queued == capacity || surface.catalogueNumber() < 0) return false;
    Pass& pass = passes[static_cast<std::size_t>(queued)];
    pass.surface = &surface;
    pass.phase = phase;
    pass.view = view;
    pass.taken = false;
    pass.back = false;
    pass.ticket = nextTicket++;
    // A failed send leaves queued unchanged, so the next call overwrites this slot; only the
    // ticket number is used up.
    if (!courier->send(*this, pass.ticket, surface.catalogueNumber(), phase, view)) return false;
    ++queued;
    return true;
}

QuadBatch* AheadPasses::take(const ImplicitSurface& surface, float phase, const SurfaceView& view) {
    for (int i = 0; i < queued; ++i) {
        Pass& pass = passes[static_cast<std::size_t>(i)];
        // Skipping taken slots lets two equal passes serve two draws, each with its own batch.
        if (pass.taken || !pass.back ||
            !samePass(pass.surface, pass.phase, pass.view, &surface, phase, view))
            continue;
        pass.taken = true;
        ++takenCount;
        return &pass.batch;
    }
    return nullptr;
}

int AheadPasses::queuedPasses() const { return queued; }

int AheadPasses::outstandingPasses() const {
    int out = 0;
    for (int i = 0; i < queued; ++i) out += passes[static_cast<std::size_t>(i)].back ? 0 : 1;
    return out;
}

void AheadPasses::settle() {
    for (int i = 0; i < queued; ++i) {
        const Pass& pass = passes[static_cast<std::size_t>(i)];
        if (!pass.taken) ++droppedCount;
        // A pass that is not back cannot have been taken, so it counts as both dropped and stale.
        if (!pass.back) ++stale;
    }
    queued = 0;
}

#else

bool AheadPasses::available() { return true; }

AheadPasses::~AheadPasses() {
    if (!thread.joinable()) return;
    {
        // Set under the mutex so that the loop cannot test its condition, miss the change and then
        // sleep through the notify.
        std::lock_guard<std::mutex> lock(mutex);
        ending = true;
    }
    stopping.store(true, std::memory_order_relaxed);
    wake.notify_one();
    thread.join();
}

bool AheadPasses::queue(ImplicitSurface& surface, float phase, const SurfaceView& view) {
    if (!available()) return false;
    // The thread starts with the first queued pass, so an object that never queues has none to
    // join.
    if (!thread.joinable()) {
        try {
            thread = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            return false;  // no thread to be had: every frame casts as it draws
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (queued == capacity) return false;
        Pass& pass = passes[static_cast<std::size_t>(queued)];
        pass.surface = &surface;
        pass.phase = phase;
        pass.view = view;
        pass.taken = false;
        ++queued;
    }
    wake.notify_one();
    return true;
}

QuadBatch* AheadPasses::take(const ImplicitSurface& surface, float phase, const SurfaceView& view) {
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        count = queued;
    }
    for (int i = 0; i < count; ++i) {
        Pass& pass = passes[static_cast<std::size_t>(i)];
        // Written by this thread before the pass was queued: safe to read while it runs.
        if (pass.taken || !samePass(pass.surface, pass.phase, pass.view, &surface, phase, view))
            continue;
        // Passes finish in slot order, so a match in slot 1 waits until finished reaches 2, which
        // includes slot 0.
        waitFor(i + 1);
        pass.taken = true;
        ++takenCount;
        return &pass.batch;
    }
    return nullptr;
}

int AheadPasses::queuedPasses() const {
    std::lock_guard<std::mutex> lock(mutex);
    return queued;
}

int AheadPasses::outstandingPasses() const {
    std::lock_guard<std::mutex> lock(mutex);
    return queued - finished;
}

void AheadPasses::settle() {
    std::unique_lock<std::mutex> lock(mutex);
    if (queued == 0) return;
    for (int i = 0; i < queued; ++i) {
        if (!passes[static_cast<std::size_t>(i)].taken) ++droppedCount;
    }
    // Passes not started are dropped at once; the one that runs stops soon.
    const int running = finished < queued ? finished + 1 : finished;
    // With 3 queued and 1 finished this gives 2: slot 1 may be running or about to start, which
    // finished cannot tell, so it is waited for, and slot 2 never starts.
    queued = running;
    stopping.store(true, std::memory_order_relaxed);
    done.wait(lock, [this] { return finished == queued; });
    // Lowered only when no pass runs; left set, it would also cut short the casts the drawing
    // thread makes itself.
    stopping.store(false, std::memory_order_relaxed);
    queued = 0;
    finished = 0;
}

void AheadPasses::waitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this, count] { return finished >= count; });
}

void AheadPasses::loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return ending || finished < queued; });
        if (ending) return;
        Pass& pass = passes[static_cast<std::size_t>(finished)];
        // Cast without the lock, so the drawing thread can queue and count passes meanwhile; the
        // slot stays put because settle waits for it before reusing any.
        lock.unlock();
        pass.surface->castInto(pass.phase, pass.view, pass.batch);
        lock.lock();
        ++finished;
        done.notify_all();
    }
}

#endif

}  // namespace quorvane
