// Texture objects (their size, wrap, filters and border colour, which the shaders need and
// WebGL does not tell), the two texture units and their environments.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "fixedfunction/State.h"
#include "fixedfunction/WebGl2.h"

namespace quorvane::fixedfunction {

// The signed cast turns a value below GL_TEXTURE0 into a negative difference, not a huge unsigned
// one, so the range check rejects it. GL_TEXTURE1 gives 1, while GL_TEXTURE2 gives 2 and so -1.
// The result indexes State::units, which has two entries.
int unitIndex(GLenum texture) {
    const int unit = static_cast<int>(texture) - GL_TEXTURE0;
    return unit >= 0 && unit < 2 ? unit : -1;
}

namespace {

// The record of the texture bound on the active unit, or null when that name has none, as for name
// 0 before anything binds it; callers test for this.
TextureInfo* boundTexture() {
    State& s = state();
    const GLuint name = s.units[s.activeUnit].bound;
    const auto it = s.textures.find(name);
    return it == s.textures.end() ? nullptr : &it->second;
}

}  // namespace

}  // namespace quorvane::fixedfunction

using namespace quorvane::fixedfunction;

extern "C" {

void glGenTextures(GLsizei n, GLuint* textures) {
    emscripten_glGenTextures(n, textures);
    // New records start with OpenGL's defaults. Their minification filter is a mipmapped one, so
    // complete() stays false until the page sets both an image and a plain filter.
    for (GLsizei i = 0; i < n; ++i) state().textures[textures[i]] = TextureInfo{};
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    State& s = state();
    for (GLsizei i = 0; i < n; ++i) {
        s.textures.erase(textures[i]);
        for (TextureUnit& unit : s.units) {
            // Deleting a bound texture puts its unit back to name 0, as OpenGL does. Both units
            // are checked because one texture can be bound on each.
            if (unit.bound == textures[i]) unit.bound = 0;
        }
    }
    emscripten_glDeleteTextures(n, textures);
}

void glBindTexture(GLenum target, GLuint texture) {
    if (target != GL_TEXTURE_2D) {
        setError(GL_INVALID_ENUM);
        return;
    }
    State& s = state();
    s.units[s.activeUnit].bound = texture;
    // try_emplace leaves an existing record alone, so binding a texture again keeps its size, wrap
    // and filters. Only a name without a record gets the defaults.
    s.textures.try_emplace(texture);
    emscripten_glBindTexture(GL_TEXTURE_2D, texture);
}

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    if (target != GL_TEXTURE_2D || type != GL_UNSIGNED_BYTE || border != 0) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // WebGL takes unsized formats only when they equal the data's: RGB data stored as RGBA
    // is kept as RGB, which samples with alpha 1 all the same.
    GLint stored = static_cast<GLint>(format);
    if (internalformat == GL_LUMINANCE && format != GL_LUMINANCE) stored = GL_LUMINANCE;
    emscripten_glTexImage2D(GL_TEXTURE_2D, level, stored, width, height, 0, format, type, pixels);
    // Only the base level sets the recorded size: after a 256 x 256 level 0, a 128 x 128 level 1
    // must not replace it.
    if (level == 0) {
        if (TextureInfo* info = boundTexture()) {
            info->width = width;
            info->height = height;
        }
    }
}

void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                         GLsizei width, GLsizei height) {
    if (target != GL_TEXTURE_2D) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // The copy goes into storage that already exists, so the recorded size stays as it is.
    emscripten_glCopyTexSubImage2D(GL_TEXTURE_2D, level, xoffset, yoffset, x, y, width, height);
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    if (target != GL_TEXTURE_2D) {
        setError(GL_INVALID_ENUM);
        return;
    }
    TextureInfo* info = boundTexture();
    switch (pname) {
        case GL_TEXTURE_WRAP_S:
        case GL_TEXTURE_WRAP_T:
            // The record keeps GL_CLAMP itself while WebGL, which lacks that mode, is given a
            // substitute. Recording the substitute would hide from the shaders that a border is
            // wanted.
            if (info) info->wrap[pname == GL_TEXTURE_WRAP_S ? 0 : 1] = static_cast<GLenum>(param);
            // GL_CLAMP's border is blended in by the fragment shader.
            emscripten_glTexParameteri(GL_TEXTURE_2D, pname,
                                       param == GL_CLAMP ? GL_CLAMP_TO_EDGE : param);
            return;
        case GL_TEXTURE_MIN_FILTER:
            // Recorded as well as forwarded, because complete() judges the texture by this filter.
            if (info) info->minFilter = static_cast<GLenum>(param);
            break;
        case GL_TEXTURE_MAG_FILTER:
            if (info) info->magFilter = static_cast<GLenum>(param);
            break;
        case GL_TEXTURE_PRIORITY:
            return;
        default:
            break;
    }
    emscripten_glTexParameteri(GL_TEXTURE_2D, pname, param);
}

void glTexParameterf(GLenum target, GLenum pname, GLfloat param) {
    if (pname == GL_TEXTURE_PRIORITY) return;  // residency hints mean nothing here
    glTexParameteri(target, pname, static_cast<GLint>(param));
}

void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params) {
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        if (TextureInfo* info = boundTexture()) {
            // WebGL 2 has no border colour, so it is only recorded here. Components are clamped to
            // 0..1: 1.5 is kept as 1.
            for (int i = 0; i < 4; ++i) info->border[i] = std::clamp(params[i], 0.0f, 1.0f);
        }
        return;
    }
    glTexParameterf(target, pname, params[0]);
}

void glTexEnvi(GLenum target, GLenum pname, GLint param) {
    if (target != GL_TEXTURE_ENV || pname != GL_TEXTURE_ENV_MODE) {
        setError(GL_INVALID_ENUM);
        return;
    }
    State& s = state();
    s.units[s.activeUnit].envMode = static_cast<GLenum>(param);
}

void glTexEnvfv(GLenum target, GLenum pname, const GLfloat* params) {
    State& s = state();
    if (target == GL_TEXTURE_ENV && pname == GL_TEXTURE_ENV_COLOR) {
        std::memcpy(s.units[s.activeUnit].envColor, params, 4 * sizeof(float));
    } else if (target == GL_TEXTURE_ENV && pname == GL_TEXTURE_ENV_MODE) {
        glTexEnvi(target, pname, static_cast<GLint>(params[0]));
    } else {
        setError(GL_INVALID_ENUM);
    }
}

void glActiveTextureARB(GLenum texture) {
    const int unit = unitIndex(texture);
    if (unit < 0) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // The recorded unit and WebGL's own change together. Otherwise glBindTexture would record a
    // name on one unit and bind it on the other.
    state().activeUnit = unit;
    emscripten_glActiveTexture(texture);
}

}  // extern "C"
