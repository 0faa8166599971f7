/*
 * Checks for the two extensions the drawing needs and fetches the multitexture entry points that
 * other code calls through the gl namespace.
 */
#include "gl/Extensions.h"

#include <cstring>

namespace quorvane {

namespace gl {

ActiveTextureProc glActiveTextureARB = nullptr;
ActiveTextureProc glClientActiveTextureARB = nullptr;

}  // namespace gl

bool extensionListContains(const char* list, const char* name) {
    // A name that is empty or holds a space could never be one whole word of the list.
    if (!list || !name || *name == '\0' || std::strchr(name, ' ')) return false;
    const std::size_t length = std::strlen(name);
    const char* start = list;
    for (;;) {
        const char* at = std::strstr(start, name);
        if (!at) return false;
        const char* after = at + length;
        // Counts only as a whole word of the list: a name glued to the end of another does not.
        if ((at == list || at[-1] == ' ') && (*after == ' ' || *after == '\0')) return true;
        // A partial hit does not end the search: looking for GL_A in "GL_AB GL_A" skips the first
        // hit and accepts the second.
        start = after;
    }
}

bool isExtensionSupported(const char* name) {
    return extensionListContains(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

// Needs a current context. On false the entry points keep their earlier values.
bool loadExtensions(ProcResolver resolve) {
    if (!isExtensionSupported("GL_EXT_texture_env_add")) return false;
    if (!isExtensionSupported("GL_ARB_multitexture")) return false;
    gl::glActiveTextureARB = reinterpret_cast<gl::ActiveTextureProc>(resolve("glActiveTextureARB"));
    gl::glClientActiveTextureARB =
        reinterpret_cast<gl::ActiveTextureProc>(resolve("glClientActiveTextureARB"));
    return true;
}

}  // namespace quorvane
