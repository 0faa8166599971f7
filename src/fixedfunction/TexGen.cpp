// Texture-coordinate generation: the mode and the object and eye planes of each unit's S and
// T, which the vertex shader applies.
#include <GL/gl.h>

#include <cstring>

#include "fixedfunction/State.h"

using namespace quorvane::fixedfunction;

extern "C" {

void glTexGeni(GLenum coord, GLenum pname, GLint param) {
    State& s = state();
    if ((coord != GL_S && coord != GL_T) || pname != GL_TEXTURE_GEN_MODE ||
        (param != GL_OBJECT_LINEAR && param != GL_EYE_LINEAR && param != GL_SPHERE_MAP)) {
        setError(GL_INVALID_ENUM);
        return;
    }
    s.units[s.activeUnit].gen[coord == GL_S ? 0 : 1].mode = static_cast<GLenum>(param);
}

void glTexGenfv(GLenum coord, GLenum pname, const GLfloat* params) {
    State& s = state();
    if (coord != GL_S && coord != GL_T) {
        setError(GL_INVALID_ENUM);
        return;
    }
    TexGen& g = s.units[s.activeUnit].gen[coord == GL_S ? 0 : 1];
    if (pname == GL_OBJECT_PLANE) {
        std::memcpy(g.objectPlane, params, 4 * sizeof(float));
    } else if (pname == GL_EYE_PLANE) {
        // An eye plane is kept as the plane times the inverse model-view of this moment.
        const Matrix inv = inverse(s.modelView.back());
        for (int j = 0; j < 4; ++j) {
            g.eyePlane[j] = params[0] * inv.m[j * 4] + params[1] * inv.m[j * 4 + 1] +
                            params[2] * inv.m[j * 4 + 2] + params[3] * inv.m[j * 4 + 3];
        }
    } else if (pname == GL_TEXTURE_GEN_MODE) {
        glTexGeni(coord, pname, static_cast<GLint>(params[0]));
    } else {
        setError(GL_INVALID_ENUM);
    }
}

}  // extern "C"
