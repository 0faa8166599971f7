// The one light and the material the piece lights with: the light's position kept in eye
// coordinates, colours for the vertex shader's diffuse and ambient terms.
#include <GL/gl.h>

#include <cstring>

#include "fixedfunction/State.h"

using namespace quorvane::fixedfunction;

extern "C" {

void glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    State& s = state();
    if (light != GL_LIGHT0) return;  // the piece lights with one light
    switch (pname) {
        case GL_POSITION:
            // Stored in eye coordinates, through the model-view matrix of this moment.
            transform(s.modelView.back(), params, s.lightPosition);
            return;
        case GL_DIFFUSE:
            std::memcpy(s.lightDiffuse, params, sizeof s.lightDiffuse);
            return;
        case GL_AMBIENT:
            std::memcpy(s.lightAmbient, params, sizeof s.lightAmbient);
            return;
        case GL_SPECULAR:
            std::memcpy(s.lightSpecular, params, sizeof s.lightSpecular);
            return;
        default:
            setError(GL_INVALID_ENUM);
    }
}

void glLightModelfv(GLenum pname, const GLfloat* params) {
    if (pname == GL_LIGHT_MODEL_AMBIENT)
        std::memcpy(state().sceneAmbient, params, 4 * sizeof(float));
}

void glMaterialfv(GLenum /*face*/, GLenum pname, const GLfloat* params) {
    State& s = state();
    switch (pname) {
        case GL_AMBIENT:
            std::memcpy(s.materialAmbient, params, 4 * sizeof(float));
            return;
        case GL_DIFFUSE:
            std::memcpy(s.materialDiffuse, params, 4 * sizeof(float));
            return;
        case GL_AMBIENT_AND_DIFFUSE:
            std::memcpy(s.materialAmbient, params, 4 * sizeof(float));
            std::memcpy(s.materialDiffuse, params, 4 * sizeof(float));
            return;
        case GL_EMISSION:
            std::memcpy(s.materialEmission, params, 4 * sizeof(float));
            return;
        default:
            return;  // no specular highlights: the piece's material has none
    }
}

}  // extern "C"
