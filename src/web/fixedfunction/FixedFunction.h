#pragma once

namespace quorvane::web {

// Compiles the shaders and sets up the buffers of the fixed-function layer on the current
// WebGL 2 context. False (with a line on stderr) when the shaders do not build.
bool initFixedFunction();

// Our entry points by name, for the extension loader; null for names we do not provide.
void* fixedFunctionProc(const char* name);

}  // namespace quorvane::web
