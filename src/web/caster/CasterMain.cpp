// The surfaces alone, for a worker of the page whose module has no threads: it casts the
// passes the page sends it (src/web/WorkerCaster.cpp) into the batches the page would cast
// itself, built from the same sources with the same options, so they are the same bit for bit.

#include <emscripten/emscripten.h>

#include <cstdint>

#include "effects/surfaces/GradientNoise.h"
#include "effects/surfaces/SurfaceCatalogue.h"

using namespace quorvane;

namespace {

struct Caster {
    NoiseTables noise = buildNoiseTables();
    SurfaceWorkspace workspace;
    SurfaceCatalogue catalogue{noise, workspace};
    QuadBatch batch;
    SurfaceView view;
    // Where the last batch is: its floats and their count, its indices and theirs.
    std::uint32_t result[4] = {};
};

Caster& caster() {
    static Caster c;
    return c;
}

}  // namespace

extern "C" {

// Where the worker writes the view of the next pass.
EMSCRIPTEN_KEEPALIVE void* quorvane_caster_view() { return &caster().view; }

// Casts surface `number` at `phase` for the view written before; where the batch is.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* quorvane_caster_cast(int number, float phase) {
    Caster& c = caster();
    c.batch.vertices.clear();
    c.batch.indices.clear();
    if (ImplicitSurface* surface = c.catalogue.surfaceTable(number)) {
        surface->castInto(phase, c.view, c.batch);
    }
    c.result[0] =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(c.batch.vertices.data()));
    c.result[1] = static_cast<std::uint32_t>(c.batch.vertices.size());
    c.result[2] =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(c.batch.indices.data()));
    c.result[3] = static_cast<std::uint32_t>(c.batch.indices.size());
    return c.result;
}

}  // extern "C"
