/*
 * Draws one implicit surface per row: the settings word picks the surface, the camera path and the
 * two textures, and the state's value is the phase that moves them. render places textures and
 * light under an identity model-view matrix, applies the camera, draws, then switches the used
 * units off again. workAhead builds the same camera for a coming state, captures it as a view and
 * starts the casting early. That work runs in the shared workspace until it is settled.
 */
#include "effects/surfaces/SurfaceEffect.h"

#include <cmath>

#include "effects/surfaces/SurfaceTexGen.h"
#include "gl/Extensions.h"
#include "gl/GlApi.h"
#include "gl/Perspective.h"

namespace quorvane {

// The index is a 4-bit field of the settings word, so sixteen entries cover every value it can
// hold.
const char* const surfaceTextureFiles[16] = {
    nullptr,
    "data/1simple.jpg",
    "data/2obr.jpg",
    "data/3alphabar.png",
    "data/4stars.png",
    "data/5fractal.jpg",
    "data/6simple.jpg",
    "data/7envmap.jpg",
    "data/8obr.jpg",
    nullptr,
    "data/circles1.png",
    "data/ktex.jpg",
    "data/concentric5.png",
    "data/circles2.png",
    "data/distorted.jpg",
    nullptr,
};

namespace {

// Multiplies the camera onto the current matrix, so callers load an identity model-view matrix
// first. Paths 6, 7 and 9 to 15 take the default branch.
void lookAtPath(int path, float phase) {
    const double p = phase;
    switch (path) {
        case 0:
            gluLookAt(1, 0, 4, 0, 0, 0, 0, 1, 0);
            break;
        case 1:
            gluLookAt(3 * std::cos(p), 3 * std::sin(p), 3 * std::cos(p / 4), 0, 0, 0, 0, 1, 0);
            break;
        case 2:
            gluLookAt(5 * std::cos(2 * p), 5 * std::sin(2 * p), 2 * std::cos(p) * std::sin(2 * p),
                      0, 0, 0, 0, 0, 1);
            break;
        case 3:
            // From inside the bounding sphere, looking outward.
            gluLookAt(0, 0, 0, 0.3 * std::sin(p) * std::cos(p), 1, 0.3 * std::cos(2 * p),
                      std::sin(1.5 * p), 0, std::cos(p));
            break;
        case 4:
            gluLookAt(2.5 * std::cos(p / 2), 0.5 * std::sin(p), 2.5 * std::sin(p / 2), 0, 0, 0, 0,
                      1, 0);
            break;
        case 5:
            // The eye keeps a constant distance of about 2.52 from the origin (the root of 2.1² +
            // 1.4²), and the halved angle makes one turn last a phase of 4π.
            gluLookAt(2.1 * std::cos(p / 2), 1.4, 2.1 * std::sin(p / 2), 0, 0, 0, 0, 1, 0);
            break;
        case 8:
            gluLookAt(5 * std::cos(2 * p), 5 * std::sin(2 * p), 2, 0, 0, 0, 0, 0, 1);
            break;
        default:
            // The eye stays at the origin looking along -z.
            break;
    }
}

// Leaves the given unit selected, so the caller has to choose the active unit afterwards. Without
// the multitexture entry point the argument has no effect and the current unit is switched off.
void disableUnit(GLenum unit) {
    if (gl::glActiveTextureARB) gl::glActiveTextureARB(unit);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace

SurfaceEffect::SurfaceEffect(int /*argument*/, const NoiseTables& noise,
                             SurfaceWorkspace& workspace_)
    : surfaces(noise, workspace_), workspace(workspace_) {
    for (int slot = 0; slot < 16; ++slot) {
        if (surfaceTextureFiles[slot]) textures[slot] = loadTexture(surfaceTextureFiles[slot]);
    }
    // The fractal is shown in blocks.
    if (textures[5]) {
        // The filter is changed after loading, so the texture is marked dirty along with it, as
        // applyOnUnit does when it changes the environment mode.
        textures[5]->magFilter = GL_NEAREST;
        textures[5]->dirty = true;
    }
}

// The body runs before the members are destroyed, so the pass is settled while the surfaces it
// casts still exist.
SurfaceEffect::~SurfaceEffect() { workspace.ahead.settle(); }

void SurfaceEffect::workAhead(const EffectState& state) {
    const SurfaceSettings settings = SurfaceSettings::unpack(state.settings);
    ImplicitSurface* surface = surfaces.surfaceTable(static_cast<int>(settings.surfaceIndex));
    if (!surface) return;
    const auto ahead = static_cast<float>(state.value);
    // The camera as render sets it up, read back and put away again.
    GLint mode = GL_MODELVIEW;
    // The matrix mode is saved apart from the two matrices because the pushes and pops below
    // change it.
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Field of view, clip planes and path must stay equal to those in render; otherwise the view
    // captured here would not be the one drawn later.
    loadPerspectiveFromViewport(40.0, 0.1, 16.0);
    lookAtPath(settings.cameraPath, ahead);
    const SurfaceView view = SurfaceView::fromGl();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
    surface->castAhead(ahead, view);
}

void SurfaceEffect::dropWorkAhead() { workspace.ahead.settle(); }

// The generation angle comes from the phase member, so render sets that before it calls this; a
// call from elsewhere uses the phase of the last render.
void SurfaceEffect::bindTextureUnit(int unit, int slot, int mode) {
    if (slot < 0 || slot > 15 || !textures[slot]) return;
    applyOnUnit(*textures[slot], unit, mode, phase);
}

void SurfaceEffect::render(const EffectState& state) {
    phase = static_cast<float>(state.value);
    const SurfaceSettings settings = SurfaceSettings::unpack(state.settings);
    const int surfaceIndex = static_cast<int>(settings.surfaceIndex);
    const int cameraPath = settings.cameraPath;
    const int texture0 = static_cast<int>(settings.texture0);
    const int texGen0 = settings.texGen0;
    const int texture1 = static_cast<int>(settings.texture1);
    const int texGen1 = settings.texGen1;

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);

    loadPerspectiveFromViewport(40.0, 0.1, 16.0);

    // With the identity modelview, eye-linear planes and the light stay fixed to the camera.
    bindTextureUnit(0, texture0, texGen0);
    bindTextureUnit(1, texture1, texGen1);

    // The last component of 1 makes this a positional light. In eye space it sits one unit to the
    // left of the eye and three behind it, since the view runs along -z.
    const GLfloat position[4] = {-1.0f, 0.0f, 3.0f, 1.0f};
    const GLfloat diffuse[4] = {1.2f, 1.2f, 1.2f, 1.0f};
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);

    // Comes after the light and the texture planes: OpenGL transforms both by the model-view
    // matrix current when they are set, so an earlier call would tie them to the scene.
    lookAtPath(cameraPath, phase);

    // Surface numbers 8 to 15 give null; the row then draws nothing, but the clean-up below still
    // runs.
    if (ImplicitSurface* surface = surfaces.surfaceTable(surfaceIndex)) surface->draw(phase);

    glDisable(GL_LIGHTING);
    // The conditions match the test in bindTextureUnit, so units it left untouched are left alone
    // here too. Slot numbers are 4-bit values and stay within the array.
    if (textures[texture1]) disableUnit(GL_TEXTURE1_ARB);
    if (textures[texture0]) disableUnit(GL_TEXTURE0_ARB);
    // Whatever the slots held, later rows bind and draw on unit 0: a missing picture on unit 0
    // must not leave unit 1 selected.
    if (gl::glActiveTextureARB) gl::glActiveTextureARB(GL_TEXTURE0_ARB);
}

}  // namespace quorvane
