#pragma once

// Our OpenGL 1.x on WebGL 2, what gl/ draws with in the web build: the state the piece's
// effects set (matrix stacks, light, texture units with their generation modes, client arrays,
// shading, line width) is kept here, and every draw call becomes one shader draw. Client arrays
// go to the GPU as they are (byte colours stay bytes, 16-bit indices stay indexed); large
// arrays that do not change are uploaded once, the rest streams through a ring of buffers.
// Immediate mode, flat quads and wide or smooth lines are gathered into vertices on the CPU
// first. The OpenGL entry points themselves are declared by GL/; this header holds what the
// page calls besides, in its own namespace.

#include <cstddef>

namespace quorvane::web {

// Compiles the shaders and sets up the buffers of the fixed-function layer on the current
// WebGL 2 context. False (with a line on stderr) when the shaders do not build.
bool initFixedFunction();

// Puts a client array that frames will draw unchanged (a mesh's) on the GPU now, as its first
// draw would: that draw then finds it there and sends nothing. `data` is 4-byte aligned.
void keepClientArray(const void* data, std::size_t bytes);

// Gives back the buffers that hold unchanged client arrays (a mesh's), for effects torn down.
void releaseCachedArrays();

// Bytes sent to the GPU for vertices and indices since the last call.
std::size_t takeUploadedBytes();

// Our entry points by name, for the extension loader; null for names we do not provide.
void* fixedFunctionProc(const char* name);

}  // namespace quorvane::web
