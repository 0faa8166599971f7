#pragma once

namespace quorvane::platform {

// Keeps memory freed by the GL driver in the process for the next frame. The software
// rasteriser allocates and frees its per-frame bins and vertex buffers every frame; with the C
// library's defaults that memory goes back to the kernel each time and comes back as fresh
// zeroed pages: the whole piece drawn at 640 x 480 took 226 s of CPU that way, 138 s without. Call
// once, before the first context. Without glibc it does nothing.
void keepFreedHeapForReuse();

}  // namespace quorvane::platform
