// Plain OpenGL state: enables, the viewport, clearing, blending, depth, culling, shading and
// line width, the current colour, normal and texture coordinates, errors, queries and reading
// pixels back. What WebGL 2 keeps itself is passed on; what only the fixed-function pipeline
// has is kept here for the shaders.
#include "fixedfunction/State.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "fixedfunction/FixedFunction.h"
#include "fixedfunction/WebGl2.h"

namespace quorvane::fixedfunction {

// The single State that all these calls share. It is constructed on the first call, so code
// running during static initialisation can use it too.
State& state() {
    static State s;
    return s;
}

void setError(GLenum error) {
    State& s = state();
    // Keeps the first error until glGetError collects it; later ones are dropped meanwhile.
    if (s.error == GL_NO_ERROR) s.error = error;
}

namespace {

// A case that returns concerns state kept only here, for the shaders or for queries. A case that
// breaks goes on to WebGL as well. A new capability must take the right way out, since WebGL does
// not know the fixed-function names.
void enableFixed(GLenum cap, bool on) {
    State& s = state();
    switch (cap) {
        case GL_LIGHTING:
            s.lighting = on;
            return;
        case GL_LIGHT0:
            s.light0 = on;
            return;
        case GL_LINE_SMOOTH:
            s.lineSmooth = on;
            return;
        case GL_NORMALIZE:
            s.normalize = on;
            return;
        case GL_COLOR_MATERIAL:
            s.colorMaterial = on;
            return;
        case GL_TEXTURE_2D:
            // Texturing and coordinate generation are switched per unit, so the active unit at the
            // time of the call decides which one changes.
            s.units[s.activeUnit].enabled = on;
            return;
        case GL_TEXTURE_GEN_S:
            s.units[s.activeUnit].gen[0].enabled = on;
            return;
        case GL_TEXTURE_GEN_T:
            s.units[s.activeUnit].gen[1].enabled = on;
            return;
        case GL_CULL_FACE:
            s.cullFace = on;
            break;
        case GL_BLEND:
            s.blend = on;
            break;
        case GL_DEPTH_TEST:
            s.depthTest = on;
            break;
        // Passed on to WebGL without a copy in State.
        case GL_SCISSOR_TEST:
        case GL_DITHER:
            break;
        default:
            return;  // fog, alpha test, smooth points and polygons: not drawn by the piece
    }
    if (on)
        emscripten_glEnable(cap);
    else
        emscripten_glDisable(cap);
}

}  // namespace

}  // namespace quorvane::fixedfunction

using namespace quorvane::fixedfunction;

namespace quorvane::web {

// Looks up the multitexture entry points by exact name and gives null for any other. The caller
// must cast the pointer back to the function's real signature before calling it.
void* fixedFunctionProc(const char* name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "glActiveTextureARB") == 0)
        return reinterpret_cast<void*>(&glActiveTextureARB);
    if (std::strcmp(name, "glClientActiveTextureARB") == 0)
        return reinterpret_cast<void*>(&glClientActiveTextureARB);
    if (std::strcmp(name, "glMultiTexCoord2fARB") == 0)
        return reinterpret_cast<void*>(&glMultiTexCoord2fARB);
    return nullptr;
}

}  // namespace quorvane::web

extern "C" {

GLenum glGetError(void) {
    State& s = state();
    const GLenum error = s.error;
    s.error = GL_NO_ERROR;
    // An error recorded here is reported first and cleared. WebGL is asked only when there is
    // none, so an error pending there waits for a later call.
    return error != GL_NO_ERROR ? error : emscripten_glGetError();
}

// The strings are literals, so the pointer stays valid for the whole run. An unknown name records
// an error and returns null. The multitexture extension listed here goes with the functions that
// fixedFunctionProc hands out.
const GLubyte* glGetString(GLenum name) {
    const char* text = nullptr;
    switch (name) {
        case GL_VENDOR:
            text = "quorvane";
            break;
        case GL_RENDERER:
            text = "quorvane fixed-function layer on WebGL 2";
            break;
        case GL_VERSION:
            text = "1.3";
            break;
        case GL_EXTENSIONS:
            text = "GL_ARB_multitexture GL_EXT_texture_env_add";
            break;
        default:
            setError(GL_INVALID_ENUM);
    }
    return reinterpret_cast<const GLubyte*>(text);
}

// Answers from the kept state where WebGL 2 has no such value or a copy exists, and passes other
// names on. For GL_VIEWPORT, params needs room for four integers.
void glGetIntegerv(GLenum pname, GLint* params) {
    State& s = state();
    switch (pname) {
        case GL_VIEWPORT:
            std::memcpy(params, s.viewport, sizeof s.viewport);
            return;
        case GL_MATRIX_MODE:
            *params = static_cast<GLint>(s.matrixMode);
            return;
        case GL_SHADE_MODEL:
            *params = static_cast<GLint>(s.shadeModel);
            return;
        case GL_ACTIVE_TEXTURE:
            *params = GL_TEXTURE0 + s.activeUnit;
            return;
        case GL_CLIENT_ACTIVE_TEXTURE:
            *params = GL_TEXTURE0 + s.client.clientActive;
            return;
        case GL_MAX_TEXTURE_UNITS_ARB:
            *params = 2;
            return;
        case GL_DEPTH_BITS:
            *params = 24;
            return;
        default:
            emscripten_glGetIntegerv(pname, params);
    }
}

// Unlike glGetIntegerv, an unlisted name is an error here and params is left untouched. Matrices
// are the tops of their stacks, 16 floats in column-major order, whatever the current matrix mode.
void glGetFloatv(GLenum pname, GLfloat* params) {
    State& s = state();
    switch (pname) {
        case GL_MODELVIEW_MATRIX:
            std::memcpy(params, s.modelView.back().m, sizeof(Matrix));
            return;
        case GL_PROJECTION_MATRIX:
            std::memcpy(params, s.projection.back().m, sizeof(Matrix));
            return;
        case GL_TEXTURE_MATRIX:
            std::memcpy(params, s.textureMatrix.back().m, sizeof(Matrix));
            return;
        case GL_LINE_WIDTH:
            *params = s.lineWidth;
            return;
        case GL_CURRENT_COLOR:
            std::memcpy(params, s.color, sizeof s.color);
            return;
        case GL_VIEWPORT:
            for (int i = 0; i < 4; ++i) params[i] = static_cast<float>(s.viewport[i]);
            return;
        default:
            setError(GL_INVALID_ENUM);
    }
}

GLboolean glIsEnabled(GLenum cap) {
    const State& s = state();
    // Texture questions are answered for the active unit, matching how enableFixed stores them.
    const TextureUnit& unit = s.units[s.activeUnit];
    switch (cap) {
        case GL_LIGHTING:
            return s.lighting;
        case GL_LIGHT0:
            return s.light0;
        case GL_LINE_SMOOTH:
            return s.lineSmooth;
        case GL_NORMALIZE:
            return s.normalize;
        case GL_COLOR_MATERIAL:
            return s.colorMaterial;
        case GL_TEXTURE_2D:
            return unit.enabled;
        case GL_TEXTURE_GEN_S:
            return unit.gen[0].enabled;
        case GL_TEXTURE_GEN_T:
            return unit.gen[1].enabled;
        case GL_CULL_FACE:
            return s.cullFace;
        case GL_BLEND:
            return s.blend;
        case GL_DEPTH_TEST:
            return s.depthTest;
        default:
            return GL_FALSE;
    }
}

void glEnable(GLenum cap) { enableFixed(cap, true); }
void glDisable(GLenum cap) { enableFixed(cap, false); }

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    State& s = state();
    // Kept as well as passed on: uploadUniforms needs the size for line widths, and the queries
    // answer from this copy.
    s.viewport[0] = x;
    s.viewport[1] = y;
    s.viewport[2] = width;
    s.viewport[3] = height;
    emscripten_glViewport(x, y, width, height);
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    emscripten_glScissor(x, y, width, height);
}
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    emscripten_glClearColor(red, green, blue, alpha);
}
void glClear(GLbitfield mask) { emscripten_glClear(mask); }
void glBlendFunc(GLenum sfactor, GLenum dfactor) { emscripten_glBlendFunc(sfactor, dfactor); }
void glDepthFunc(GLenum func) { emscripten_glDepthFunc(func); }
void glDepthMask(GLboolean flag) { emscripten_glDepthMask(flag); }
void glCullFace(GLenum mode) { emscripten_glCullFace(mode); }
// Stored without a check; uploadUniforms treats anything but GL_FLAT as smooth.
void glShadeModel(GLenum mode) { state().shadeModel = mode; }
void glLineWidth(GLfloat width) {
    // A width of zero or less is ignored and the previous one stays, so the half width sent to the
    // shader is not set to zero or below from here.
    if (width > 0.0f) state().lineWidth = width;
}
void glHint(GLenum /*target*/, GLenum /*mode*/) {}
void glFlush(void) { emscripten_glFlush(); }
void glFinish(void) { emscripten_glFinish(); }

void glPixelStorei(GLenum pname, GLint param) {
    // Reads always come through an RGBA copy of our own; the caller's packing is kept here.
    if (pname == GL_PACK_ALIGNMENT) {
        // Only remembered, for glReadPixels to lay out the caller's rows. Other names, such as the
        // unpack alignment, go to WebGL.
        state().packAlignment = param;
        return;
    }
    emscripten_glPixelStorei(pname, param);
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  GLvoid* pixels) {
    // An empty rectangle writes nothing and records no error.
    if (width <= 0 || height <= 0) return;
    if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA)) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // WebGL reads RGBA bytes only.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
    // RGBA rows are always a multiple of 4 bytes, so with this alignment the copy has no padding
    // between rows.
    emscripten_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    emscripten_glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const std::size_t channels = format == GL_RGB ? 3 : 4;
    // At least 1, because the stride is computed by dividing by it.
    const auto align = static_cast<std::size_t>(std::max(1, state().packAlignment));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    // Rounds a row up to the caller's alignment: 5 RGB pixels are 15 bytes, and with alignment 4
    // the stride is (15 + 3) / 4 * 4 = 16. The padding bytes in the caller's buffer are not
    // written.
    const std::size_t stride = (rowBytes + align - 1) / align * align;
    auto* out = static_cast<unsigned char*>(pixels);
    for (GLsizei row = 0; row < height; ++row) {
        const unsigned char* from = &rgba[static_cast<std::size_t>(row) * width * 4];
        unsigned char* to = out + static_cast<std::size_t>(row) * stride;
        for (GLsizei i = 0; i < width; ++i)
            std::memcpy(to + static_cast<std::size_t>(i) * channels, from + i * 4, channels);
    }
}

// Sets the current normal, which stays until the next call. It is stored as given, without
// normalising.
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    float* n = state().normal;
    n[0] = x;
    n[1] = y;
    n[2] = z;
}
void glNormal3fv(const GLfloat* v) { glNormal3f(v[0], v[1], v[2]); }

// The other colour calls end up here, so this is the one place that writes the current colour.
// Values are not clamped.
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    float* c = state().color;
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    c[3] = alpha;
}
void glColor3f(GLfloat red, GLfloat green, GLfloat blue) { glColor4f(red, green, blue, 1.0f); }
void glColor3d(GLdouble red, GLdouble green, GLdouble blue) {
    glColor4f(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 1.0f);
}
void glColor4ub(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) {
    // Dividing by 255 rather than 256 makes 255 exactly 1.0; 51 becomes 0.2.
    glColor4f(red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f);
}
void glColor3ub(GLubyte red, GLubyte green, GLubyte blue) { glColor4ub(red, green, blue, 255); }

void glTexCoord2f(GLfloat s, GLfloat t) {
    // Writes unit 0's coordinate, whichever unit is active.
    float* tc = state().texCoord[0];
    tc[0] = s;
    tc[1] = t;
}

void glMultiTexCoord2fARB(GLenum target, GLfloat s, GLfloat t) {
    // A negative index means the target names no unit kept here; it must be caught before it is
    // used to index texCoord.
    const int unit = unitIndex(target);
    if (unit < 0) {
        setError(GL_INVALID_ENUM);
        return;
    }
    float* tc = state().texCoord[unit];
    tc[0] = s;
    tc[1] = t;
}

}  // extern "C"
