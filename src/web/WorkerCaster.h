#pragma once

// The surfaces of the coming frame cast in workers of the page, for the module without
// threads: each worker runs quorvane-caster.js, another build of the surfaces alone, and the
// batches they post back reach the surfaces' ahead passes between frames (AheadPasses).

namespace quorvane::web {

// Starts the workers (once); the passes go to them once one runs. Does nothing in the module
// with threads, whose passes have a thread of their own, or where the page can start none.
void startWorkerCaster();

}  // namespace quorvane::web
