#include "web/WorkerCaster.h"

#include <emscripten/emscripten.h>

#include <cstdint>

#include "effects/surfaces/AheadPasses.h"

#if !defined(__EMSCRIPTEN_PTHREADS__)

extern "C" {
// src/web/library.js
void quorvane_caster_start();
int quorvane_caster_send(std::uint32_t ticket, int number, float phase, const void* view,
                         int bytes);
}

namespace quorvane::web {

namespace {

class WorkerCourier final : public PassCourier {
  public:
    bool send(AheadPasses& from, std::uint32_t ticket, int number, float phase,
              const SurfaceView& view) override {
        if (!quorvane_caster_send(ticket, number, phase, &view, sizeof view)) return false;
        sender = &from;
        return true;
    }
    void forget(const AheadPasses& passes) override {
        if (sender == &passes) sender = nullptr;
    }
    AheadPasses* sender = nullptr;
};

WorkerCourier courier;
// Where a batch that arrives is to be written: its floats, its indices.
std::uintptr_t arrival[2] = {};

}  // namespace

void startWorkerCaster() { quorvane_caster_start(); }

}  // namespace quorvane::web

using quorvane::web::courier;

extern "C" {

// The worker runs: passes go to it from now on.
EMSCRIPTEN_KEEPALIVE void quorvane_caster_ready() { quorvane::AheadPasses::setCourier(&courier); }
// The worker is gone: the surfaces are cast as they are drawn again.
EMSCRIPTEN_KEEPALIVE void quorvane_caster_lost() { quorvane::AheadPasses::setCourier(nullptr); }

// Where pass `ticket`'s batch of `vertices` floats and `indices` indices is to be written,
// at once; null when no frame waits for it any more.
EMSCRIPTEN_KEEPALIVE const std::uintptr_t* quorvane_caster_receive(std::uint32_t ticket,
                                                                   int vertices, int indices) {
    if (!courier.sender || vertices < 0 || indices < 0) return nullptr;
    quorvane::QuadBatch* batch = courier.sender->receive(ticket, static_cast<std::size_t>(vertices),
                                                         static_cast<std::size_t>(indices));
    if (!batch) return nullptr;
    quorvane::web::arrival[0] = reinterpret_cast<std::uintptr_t>(batch->vertices.data());
    quorvane::web::arrival[1] = reinterpret_cast<std::uintptr_t>(batch->indices.data());
    return quorvane::web::arrival;
}

}  // extern "C"

#else

namespace quorvane::web {

void startWorkerCaster() {}

}  // namespace quorvane::web

#endif
