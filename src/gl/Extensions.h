#pragma once

#include "gl/GlApi.h"

namespace quorvane {

namespace gl {

// Entry points of GL_ARB_multitexture, null until loadExtensions has run. Kept in our own
// namespace so they never collide with the system's GL headers.
using ActiveTextureProc = void (*)(GLenum);
extern ActiveTextureProc glActiveTextureARB;
extern ActiveTextureProc glClientActiveTextureARB;

}  // namespace gl

using ProcResolver = void* (*)(const char* name);

// Whole-word match of `name` in the current context's extension string.
bool isExtensionSupported(const char* name);
// Whole-word match in a given space-separated list.
bool extensionListContains(const char* list, const char* name);
// True when GL_EXT_texture_env_add and GL_ARB_multitexture are both present; the entry
// points are then fetched through `resolve` (a null result is not an error).
bool loadExtensions(ProcResolver resolve);

inline constexpr const char* missingExtensionsMessage =
    "Your graphics hardware (or driver) doesn't support one of: \n\nGL_ARB_multitexture\n"
    "GL_EXT_texture_env_add\n";

}  // namespace quorvane
