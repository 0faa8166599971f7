// The one shader program that stands for the fixed-function pipeline: built at start, and
// before each draw given the state it reads as uniforms, only those that changed.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "fixedfunction/FixedFunction.h"
#include "fixedfunction/Shaders.h"
#include "fixedfunction/State.h"
#include "fixedfunction/WebGl2.h"

namespace quorvane::fixedfunction {

namespace {

// Returns 0 on failure, after printing the compiler's log; initFixedFunction tests for that 0. The
// source must be null-terminated, since no length is passed.
GLuint compileShader(GLenum type, const char* source) {
    const GLuint shader = emscripten_glCreateShader(type);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    GLint ok = 0;
    emscripten_glGetShaderiv(shader, webgl::COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        emscripten_glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "quorvane: shader does not compile: %s\n", log);
        return 0;
    }
    return shader;
}

// True when the uniform at location must be sent: its value differs from the last one sent.
bool uniformChanged(GLint location, const void* value, std::size_t bytes) {
    // A negative location means the linked program has no active uniform of that name, so there is
    // nothing to send or remember.
    if (location < 0) return false;
    // One lookup both finds and creates the entry. A newly added one skips the comparison, since
    // its content was never sent. The largest values here, a 4x4 matrix and four vec4s, take 64
    // bytes, which the entry must be able to hold.
    const auto [it, added] = state().uniformValues.try_emplace(location);
    if (!added && std::memcmp(it->second.data(), value, bytes) == 0) return false;
    std::memcpy(it->second.data(), value, bytes);
    return true;
}

void setMatrix4(GLint location, const float* m) {
    // GL_FALSE means no transposing: the matrices are column-major already.
    if (uniformChanged(location, m, 16 * sizeof(float)))
        emscripten_glUniformMatrix4fv(location, 1, GL_FALSE, m);
}
void setMatrix3(GLint location, const float* m) {
    if (uniformChanged(location, m, 9 * sizeof(float)))
        emscripten_glUniformMatrix3fv(location, 1, GL_FALSE, m);
}
// With count above 1 the whole array is compared and sent under the location of its first element,
// so one changed plane resends all four.
void setVec4(GLint location, const float* v, int count = 1) {
    if (uniformChanged(location, v, static_cast<std::size_t>(count) * 4 * sizeof(float)))
        emscripten_glUniform4fv(location, count, v);
}
void setVec2(GLint location, float x, float y) {
    const float v[2] = {x, y};
    if (uniformChanged(location, v, sizeof v)) emscripten_glUniform2f(location, x, y);
}
void setFloat(GLint location, float x) {
    if (uniformChanged(location, &x, sizeof x)) emscripten_glUniform1f(location, x);
}
void setInt(GLint location, int i) {
    if (uniformChanged(location, &i, sizeof i)) emscripten_glUniform1i(location, i);
}
void setInt2(GLint location, int x, int y) {
    const int v[2] = {x, y};
    if (uniformChanged(location, v, sizeof v)) emscripten_glUniform2i(location, x, y);
}

}  // namespace

// Gathers the state as it stands at this moment, so it has to run after the last state change and
// before the draw. The program must be in use, because uniform calls write to the current program;
// initFixedFunction makes it so. The line flag tells the shader that the vertices are the corners
// of widened lines.
void uploadUniforms(bool line) {
    State& s = state();
    const Uniforms& u = s.uniforms;
    const Matrix& mv = s.modelView.back();
    setMatrix4(u.modelView, mv.m);
    setMatrix4(u.projection, s.projection.back().m);
    // Normals go through the inverse transpose of the model-view's upper 3x3.
    const Matrix inv = inverse(mv);
    // Listed column by column: the first column is the inverse's first row, which does the
    // transposing. A uniform scale of 2 in the model-view therefore halves the normals.
    const float normalMatrix[9] = {inv.m[0], inv.m[4], inv.m[8], inv.m[1], inv.m[5],
                                   inv.m[9], inv.m[2], inv.m[6], inv.m[10]};
    setMatrix3(u.normalMatrix, normalMatrix);
    // At least 1 in each direction, because the vertex shader divides by this size.
    setVec2(u.viewportSize, static_cast<float>(std::max(1, s.viewport[2])),
            static_cast<float>(std::max(1, s.viewport[3])));
    const bool lit = s.lighting;
    setInt(u.lighting, lit ? 1 : 0);
    // Without lighting the shader reads none of these, so they keep their last sent values and the
    // remembered copies still match.
    if (lit) {
        static const float black[4] = {0, 0, 0, 1};
        setVec4(u.lightPosition, s.lightPosition);
        // With lighting on but the light off, black removes both of its terms and only the scene
        // colour remains.
        setVec4(u.lightDiffuse, s.light0 ? s.lightDiffuse : black);
        setVec4(u.lightAmbient, s.light0 ? s.lightAmbient : black);
        // The part of the lit colour that no light affects: emission plus scene ambient times
        // material ambient. With emission 0, ambient 0.2 and material 0.5 it is 0.1.
        float scene[4];
        for (int i = 0; i < 4; ++i)
            scene[i] = s.materialEmission[i] + s.sceneAmbient[i] * s.materialAmbient[i];
        setVec4(u.sceneColor, scene);
        setVec4(u.materialAmbient, s.materialAmbient);
        setVec4(u.materialDiffuse, s.materialDiffuse);
    }
    float planes[16] = {};
    int env[2] = {0, 0};
    int gen[2][2] = {{0, 0}, {0, 0}};
    for (int unit = 0; unit < 2; ++unit) {
        const TextureUnit& tu = s.units[unit];
        const auto info = s.textures.find(tu.bound);
        // A unit counts as on only if it is enabled and its bound texture is known and complete.
        // Otherwise env stays 0 and the fragment shader skips the unit.
        const bool on = tu.enabled && info != s.textures.end() && info->second.complete();
        float clampInfo[4] = {0, 0, 1, 1};
        float border[4] = {0, 0, 0, 0};
        if (on) {
            // The numbers must match those in the fragment shader's combine. A mode other than add
            // or replace is drawn as modulate.
            env[unit] = tu.envMode == GL_ADD ? 2 : tu.envMode == GL_REPLACE ? 3 : 1;
            const TextureInfo& t = info->second;
            // The border blend is wanted only where filtering mixes neighbouring texels. A
            // mipmapped minifying filter does not count as linear in this test.
            const bool linear = t.magFilter == GL_LINEAR || t.minFilter == GL_LINEAR;
            clampInfo[0] = linear && t.wrap[0] == GL_CLAMP ? 1.0f : 0.0f;
            clampInfo[1] = linear && t.wrap[1] == GL_CLAMP ? 1.0f : 0.0f;
            clampInfo[2] = static_cast<float>(t.width);
            clampInfo[3] = static_cast<float>(t.height);
            std::memcpy(border, t.border, sizeof border);
            for (int c = 0; c < 2; ++c) {
                const TexGen& g = tu.gen[c];
                if (!g.enabled) continue;
                gen[unit][c] = g.mode == GL_OBJECT_LINEAR ? 1 : g.mode == GL_EYE_LINEAR ? 2 : 3;
                // Each unit has two planes, S then T, of four floats: unit 1's T plane starts at
                // (1 * 2 + 1) * 4 = 12, which is uPlanes[3]. For a sphere map the eye plane is
                // copied too, but the shader does not read it.
                std::memcpy(planes + (unit * 2 + c) * 4,
                            g.mode == GL_OBJECT_LINEAR ? g.objectPlane : g.eyePlane,
                            4 * sizeof(float));
            }
        }
        setVec4(unit == 0 ? u.clamp0 : u.clamp1, clampInfo);
        setVec4(unit == 0 ? u.border0 : u.border1, border);
    }
    setInt(u.env0, env[0]);
    setInt(u.env1, env[1]);
    setInt2(u.texGen0, gen[0][0], gen[0][1]);
    setInt2(u.texGen1, gen[1][0], gen[1][1]);
    setVec4(u.planes, planes, 4);
    setInt(u.flat, s.shadeModel == GL_FLAT ? 1 : 0);
    setInt(u.line, line ? 1 : 0);
    // A width of 3 gives 1.5, and the shader then fades coverage from full at 1 pixel off the
    // centre line to none at 2.
    setFloat(u.halfWidth, 0.5f * s.lineWidth);
}

}  // namespace quorvane::fixedfunction

using namespace quorvane::fixedfunction;

namespace quorvane::web {

// Needs a current WebGL context and must succeed before the first draw. On a compile or link
// failure it prints the log and returns false, before buffers, viewport or texture planes are set
// up.
bool initFixedFunction() {
    State& s = state();
    // Remembered values belong to the locations of one program, so they are dropped before a new
    // one is built; otherwise a needed upload could be skipped.
    s.uniformValues.clear();
    const GLuint vs = compileShader(webgl::VERTEX_SHADER, vertexShaderSource);
    const GLuint fs = compileShader(webgl::FRAGMENT_SHADER, fragmentShaderSource);
    if (!vs || !fs) return false;
    s.program = emscripten_glCreateProgram();
    emscripten_glAttachShader(s.program, vs);
    emscripten_glAttachShader(s.program, fs);
    emscripten_glLinkProgram(s.program);
    GLint ok = 0;
    emscripten_glGetProgramiv(s.program, webgl::LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        emscripten_glGetProgramInfoLog(s.program, sizeof log, nullptr, log);
        std::fprintf(stderr, "quorvane: shaders do not link: %s\n", log);
        s.program = 0;
        return false;
    }
    const auto at = [&](const char* name) {
        return emscripten_glGetUniformLocation(s.program, name);
    };
    Uniforms& u = s.uniforms;
    // Filled by position, so this list must keep the order of the fields in Uniforms. A name
    // inserted in the wrong place would shift the locations after it.
    u = {at("uModelView"),
         at("uProjection"),
         at("uNormalMatrix"),
         at("uViewportSize"),
         at("uLighting"),
         at("uLightPosition"),
         at("uLightDiffuse"),
         at("uLightAmbient"),
         at("uSceneColor"),
         at("uMaterialAmbient"),
         at("uMaterialDiffuse"),
         at("uTexGen0"),
         at("uTexGen1"),
         at("uPlanes"),
         at("uLine"),
         at("uFlat"),
         at("uEnv0"),
         at("uEnv1"),
         at("uSampler0"),
         at("uSampler1"),
         at("uClamp0"),
         at("uClamp1"),
         at("uBorder0"),
         at("uBorder1"),
         at("uHalfWidth")};
    // The program has to be current before the sampler uniforms are set. They are fixed here,
    // sampler 0 to unit 0 and sampler 1 to unit 1, and uploadUniforms does not send them again.
    emscripten_glUseProgram(s.program);
    emscripten_glUniform1i(u.sampler0, 0);
    emscripten_glUniform1i(u.sampler1, 1);

    createBuffers();
    // Desktop OpenGL as Mesa draws it: no dithering.
    emscripten_glDisable(GL_DITHER);
    // Takes over the context's own viewport, so the line offsets have a size to work with even if
    // glViewport has not been called yet.
    emscripten_glGetIntegerv(GL_VIEWPORT, s.viewport);
    // Object-linear and eye-linear planes start as s = x, t = y.
    for (TextureUnit& unit : s.units) {
        unit.gen[0].objectPlane[0] = unit.gen[0].eyePlane[0] = 1.0f;
        unit.gen[1].objectPlane[1] = unit.gen[1].eyePlane[1] = 1.0f;
    }
    return true;
}

}  // namespace quorvane::web
