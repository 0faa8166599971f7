/*
 * Sets up how OpenGL derives S and T for the active texture unit, either by projection along a
 * direction or by sphere mapping. applyOnUnit is the full path: it selects the unit, applies the
 * texture, then lets applyTexGenMode turn a mode and an angle into one of the two set-up
 * functions. The settings stay in the context until something changes them.
 */
#include "effects/surfaces/SurfaceTexGen.h"

#include <cmath>

#include "gl/Extensions.h"
#include "gl/GlApi.h"

namespace quorvane {

// Projects the texture along (x, y, z) by building two unit vectors at right angles to it and to
// each other: u, which has no y part, for S and w for T. For (0, 0, 1) they are (-1, 0, 0) and (0,
// 1, 0), so S grows towards -x and T upwards. The parameters x and z must not both be zero,
// because their length is a divisor.
void setPlanarTexGen(float x, float y, float z, float scale, bool objectSpace) {
    const float across = std::sqrt(x * x + z * z);
    const float ux = -z / across;
    const float uz = x / across;
    const float wx = -x * y;
    const float wy = x * x + z * z;
    const float wz = -y * z;
    const float wLength = std::sqrt(wx * wx + wy * wy + wz * wz);
    // A larger scale stretches the picture: with 2, one repeat covers two units of space.
    const float k = 1.0f / scale;
    const float sPlane[4] = {k * ux, 0.0f, k * uz, 0.0f};
    const float tPlane[4] = {k * (wx / wLength), k * (wy / wLength), k * (wz / wLength), 0.0f};
    const GLint genMode = objectSpace ? GL_OBJECT_LINEAR : GL_EYE_LINEAR;
    const GLenum plane = objectSpace ? GL_OBJECT_PLANE : GL_EYE_PLANE;
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, genMode);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, genMode);
    // OpenGL transforms an eye plane by the inverse of the model-view matrix current at this call,
    // so in eye space the caller's matrix matters; an object plane is stored as given.
    glTexGenfv(GL_S, plane, sPlane);
    glTexGenfv(GL_T, plane, tPlane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

// Sphere mapping works from eye-space positions and normals, so it needs no planes.
void setSphereTexGen() {
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
}

void applyTexGenMode(int mode, float angle) {
    const double a = angle;
    const double third = 0.33333334f;  // the float nearest to 1/3, widened: the planes' scale
    switch (mode) {
        case 1:
            setPlanarTexGen(0.0f, 0.0f, 1.0f, 1.0f, true);
            break;
        case 2:
            setPlanarTexGen(0.0f, 0.0f, 1.0f, 2.0f, false);
            break;
        case 3:
            setSphereTexGen();
            break;
        case 4:
            setPlanarTexGen(static_cast<float>(std::cos(a * 0.5)),
                            static_cast<float>(std::sin(a * 0.5)),
                            static_cast<float>(std::cos(a * third)), 1.0f, true);
            break;
        case 5:
            setPlanarTexGen(static_cast<float>(std::cos(a * 0.5)),
                            static_cast<float>(std::sin(a * 0.5)),
                            static_cast<float>(std::cos(a * third)), 3.0f, false);
            break;
        case 6:
            // The sine and cosine are never zero together, which keeps the direction valid, and
            // the scale swings between 3 and 5.
            setPlanarTexGen(static_cast<float>(std::sin(a)), static_cast<float>(-std::cos(a)),
                            static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a) + 4.0),
                            false);
            break;
        case 7:
            // The z part stays between -3 and -1, so the projection direction is never vertical.
            setPlanarTexGen(0.0f, static_cast<float>(std::sin(4.0 * a) - 1.0),
                            static_cast<float>(-2.0 - std::cos(2.0 * a)), 1.5f, true);
            break;
        default:
            break;  // 0 and 8 and above: generation stays as it is
    }
}

void applyOnUnit(Texture& texture, int unit, int mode, float angle) {
    // The unit comes first because the environment mode, the 2D enable and the generation settings
    // all belong to the active unit.
    if (gl::glActiveTextureARB)
        gl::glActiveTextureARB(unit == 0 ? GL_TEXTURE0_ARB : GL_TEXTURE1_ARB);
    // Set on every call since one texture may sit on both units in the same row, modulating on
    // unit 0 and adding on unit 1.
    texture.envMode = unit == 0 ? GL_MODULATE : GL_ADD;
    texture.dirty = true;
    texture.apply();
    glEnable(GL_TEXTURE_2D);
    applyTexGenMode(mode, angle);
}

}  // namespace quorvane
