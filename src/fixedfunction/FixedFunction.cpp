// Our OpenGL 1.x on WebGL 2: the state the piece's effects set (matrix stacks, light, texture
// units with their generation modes, client arrays, shading, line width) is kept here, and
// every draw call becomes one shader draw. Client arrays go to the GPU as they are (byte
// colours stay bytes, 16-bit indices stay indexed); large arrays that do not change are
// uploaded once, the rest streams through a ring of buffers. Immediate mode, flat quads and
// wide or smooth lines are gathered into vertices on the CPU first.
#include "fixedfunction/FixedFunction.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "fixedfunction/Shaders.h"
#include "fixedfunction/WebGl2.h"

namespace quorvane::web {

namespace {

// Column-major like OpenGL: element (row r, column c) is m[c * 4 + r].
struct Matrix {
    // A default-made matrix is the identity, so the transform functions below set just the
    // elements that differ from it. A translation lies in m[12], m[13] and m[14], the first three
    // rows of the last column.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Gives a * b for column vectors, so the result applies b to a vertex first and a after it. The
// sum is built in a matrix of its own, which lets multiplyCurrent assign the result back to one of
// the operands.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // a.m[k * 4 + row] walks along a row of a while b.m[c * 4 + k] walks down a column of
            // b. Swapping the two indices would multiply in the opposite order.
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    }
    return r;
}

// General 4x4 inverse; a singular matrix gives the identity.
Matrix inverse(const Matrix& matrix) {
    // inv first receives the adjugate (the transposed cofactors) in the same column-major layout
    // as m, and dividing it by the determinant then gives the inverse.
    const float* m = matrix.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first column of the matrix times the first row of the adjugate is the determinant, so
    // the cofactors above serve again and no separate expansion is needed.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    Matrix r;
    // r is still the identity here. After glScalef(1, 1, 0), for example, the determinant is 0 and
    // the callers go on with an identity instead of infinities. The test is for exactly zero: a
    // tiny determinant is still divided by.
    if (det == 0.0f) return r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

// Multiplies the matrix by a column vector. in is read again for each row after out has been
// partly written, so the two must be different arrays.
void transform(const Matrix& a, const float in[4], float out[4]) {
    for (int row = 0; row < 4; ++row) {
        out[row] =
            a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
    }
}

// One vertex as the shaders take it; aLine is only used by lines drawn as quads.
struct Vertex {
    // In object space, with any homogeneous w already divided out. The six members in this order
    // are attribute locations 0 to 5, the numbering that bindVertexLayout, bindClientArrays and
    // unbindUnused share.
    float position[3];
    float color[4];
    float normal[3];
    float texCoord0[2];
    float texCoord1[2];
    // For lines drawn as quads: the corner's offset from the line's end in pixels (x, y), then its
    // signed distance from the line's centre. Zero for vertices that currentVertex makes.
    float line[3];
};
// lerpVertex walks a vertex as one run of floats, so there may be no padding: 3 + 4 + 3 + 2 + 2 +
// 3 = 17 floats, 68 bytes.
static_assert(sizeof(Vertex) == 17 * sizeof(float));

// How one texture coordinate is generated. Both planes are kept side by side, so switching the
// mode does not lose the other one; initFixedFunction gives them their starting values.
struct TexGen {
    GLenum mode = GL_EYE_LINEAR;
    bool enabled = false;
    float objectPlane[4] = {0, 0, 0, 0};
    // Already multiplied by the inverse model-view that was current when glTexGenfv set it, so it
    // applies directly to eye coordinates.
    float eyePlane[4] = {0, 0, 0, 0};
};

// What glActiveTextureARB selects between. bound is a key into State::textures, where the
// parameters live, so two units that bind the same texture see the same filters and wrap modes.
struct TextureUnit {
    bool enabled = false;
    GLenum envMode = GL_MODULATE;
    float envColor[4] = {0, 0, 0, 0};
    GLuint bound = 0;
    TexGen gen[2];  // S and T
};

// The layer's own record of a texture's parameters, needed at draw time for the completeness test
// and for the border that the shader blends in. The starting values are OpenGL's, so a new texture
// counts as incomplete until its minification filter is changed.
struct TextureInfo {
    // S, then T, as the application asked for them: GL_CLAMP stays GL_CLAMP here although WebGL is
    // told something else.
    GLenum wrap[2] = {GL_REPEAT, GL_REPEAT};
    GLenum minFilter = GL_NEAREST_MIPMAP_LINEAR;
    GLenum magFilter = GL_LINEAR;
    float border[4] = {0, 0, 0, 0};
    // The size of level 0. It stays 0 until glTexImage2D has stored that level, which also keeps
    // complete() false.
    int width = 0;
    int height = 0;
    // Fixed-function texturing on an incomplete texture is as if the unit were off; we never
    // build mipmaps, so a mipmapped minification filter leaves it incomplete.
    bool complete() const {
        return width > 0 && height > 0 && (minFilter == GL_NEAREST || minFilter == GL_LINEAR);
    }
};

// One client array as last described by its pointer call. The setters fill it with a brace list,
// so the order of the members matters.
struct ClientArray {
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    // 0 means tightly packed; each reader then works out the distance from the size and the type.
    GLsizei stride = 0;
    // The caller's memory, not owned and not copied by the pointer call. It is read at each draw,
    // so it must still be there then.
    const void* pointer = nullptr;
};

// Everything glPushClientAttrib saves, copied as a whole. Because clientActive is part of it, a
// pop also brings back the client texture unit that was selected at the push.
struct ClientState {
    ClientArray vertex, normal, color, texCoord[2], index, edgeFlag;
    int clientActive = 0;
};

// Locations in the linked program. initFixedFunction fills this with a positional list, so a new
// member must go at the same place in both.
struct Uniforms {
    GLint modelView, projection, normalMatrix, viewportSize, lighting, lightPosition, lightDiffuse,
        lightAmbient, sceneColor, materialAmbient, materialDiffuse, texGen0, texGen1, planes, line,
        flat, env0, env1, sampler0, sampler1, clamp0, clamp1, border0, border1, halfWidth;
};

// Streamed data goes after the previous upload in the current buffer (bufferSubData, which
// never reallocates); a full buffer hands over to the next, so by the time a buffer is written
// again the GPU has long drawn from it.
struct Ring {
    GLenum target;
    static constexpr int count = 4;
    GLuint buffers[count] = {};
    std::size_t sizes[count] = {};
    // The buffer being filled, with used as the next free byte in it. sizes holds what was
    // allocated for each buffer, 0 for one that has no storage yet.
    int current = 0;
    std::size_t used = 0;
};

// A large client array that has not changed since it was last drawn stays in its own buffer;
// one that keeps changing is streamed instead.
struct CachedArray {
    // 0 while nothing is kept on the GPU, either because the array is new or because it was given
    // up as one that keeps changing.
    GLuint buffer = 0;
    // The bytes last sent to buffer, which place compares with the caller's memory. The caller may
    // write to its array without telling the layer, so comparing is how a change is noticed.
    std::vector<unsigned char> copy;
    int changes = 0;
};

// The whole of the layer's state. The setters mostly just store here, and uploadUniforms and the
// draw functions read it when something is drawn, so the order of setters between two draws
// matters only where one of them uses the current matrix.
struct State {
    GLenum matrixMode = GL_MODELVIEW;
    // No stack is ever empty: each starts with one identity and glPopMatrix refuses to take the
    // last, so back() can be used without a test.
    std::vector<Matrix> modelView{Matrix{}};
    std::vector<Matrix> projection{Matrix{}};
    std::vector<Matrix> textureMatrix{Matrix{}};

    bool lighting = false, light0 = false, lineSmooth = false, normalize = false;
    bool colorMaterial = false, cullFace = false, blend = false, depthTest = false;
    GLenum shadeModel = GL_SMOOTH;
    float lineWidth = 1.0f;

    // In eye coordinates. The starting value has w = 0, a direction towards the viewer rather than
    // a point.
    float lightPosition[4] = {0, 0, 1, 0};
    float lightDiffuse[4] = {1, 1, 1, 1};
    float lightAmbient[4] = {0, 0, 0, 1};
    float lightSpecular[4] = {1, 1, 1, 1};
    float sceneAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float materialAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float materialDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float materialEmission[4] = {0, 0, 0, 1};

    TextureUnit units[2];
    int activeUnit = 0;
    // Keyed by texture name. Entries are made by glGenTextures and glBindTexture and go away in
    // glDeleteTextures.
    std::unordered_map<GLuint, TextureInfo> textures;

    ClientState client;
    std::vector<ClientState> clientStack;

    // The current colour, normal and texture coordinates. Immediate mode copies them into each
    // vertex, and array draws use them for attributes that have no array.
    float color[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[2][2] = {{0, 0}, {0, 0}};

    bool inBegin = false;
    GLenum beginMode = GL_POINTS;
    std::vector<Vertex> immediate;

    GLint viewport[4] = {0, 0, 0, 0};
    GLint packAlignment = 4;
    // The first error since the last glGetError; later ones do not replace it.
    GLenum error = GL_NO_ERROR;

    // A program of 0 means the layer is not ready, and the draw functions then return without
    // touching WebGL.
    GLuint program = 0, vertexArray = 0, indexBuffer = 0;
    // How many quads the index buffer holds indices for at present.
    std::size_t indexQuads = 0;
    Uniforms uniforms{};
    // Working storage kept between draws so that its memory is used again. What it holds is good
    // for the draw in progress and no longer.
    std::vector<Vertex> scratch;
    std::vector<Vertex> lineQuads;
    std::vector<unsigned char> rebasedIndices;
    std::vector<unsigned char> packedVertices;

    Ring vertexRing{webgl::ARRAY_BUFFER};
    Ring indexRing{webgl::ELEMENT_ARRAY_BUFFER};
    // Keyed by the address of the client data. Different contents at a known address count as a
    // change of that array, not as a new array.
    std::unordered_map<const void*, CachedArray> cachedVertices;
    std::unordered_map<const void*, CachedArray> cachedIndices;
    // Bytes of vertices and indices sent since takeUploadedBytes last asked. Both stream and place
    // add to it.
    std::size_t uploadedBytes = 0;
    // What each uniform location was last set to: a draw sends only the uniforms that changed
    // (there is one program).
    std::unordered_map<GLint, std::array<unsigned char, 64>> uniformValues;
};

// The state is built at the first call and lives until the program ends, so it does not depend on
// the order in which static objects are constructed.
State& state() {
    static State s;
    return s;
}

void setError(GLenum error) {
    State& s = state();
    // OpenGL reports the earliest error, so one that is already waiting is kept.
    if (s.error == GL_NO_ERROR) s.error = error;
}

// The stack that the matrix calls work on. glMatrixMode admits three modes, so the default branch
// stands for GL_MODELVIEW.
std::vector<Matrix>& currentStack() {
    State& s = state();
    switch (s.matrixMode) {
        case GL_PROJECTION:
            return s.projection;
        case GL_TEXTURE:
            return s.textureMatrix;
        default:
            return s.modelView;
    }
}

Matrix& currentMatrix() { return currentStack().back(); }

// The new matrix goes on the right, so the transform given last reaches the vertex first: after
// glTranslatef and then glRotatef, a vertex is rotated and then moved.
void multiplyCurrent(const Matrix& m) { currentMatrix() = multiply(currentMatrix(), m); }

// Turns GL_TEXTURE0 or GL_TEXTURE1 into 0 or 1, an index into the two-element arrays. Anything
// else gives -1, so GL_TEXTURE2 does too, and the callers must test for it before indexing.
int unitIndex(GLenum texture) {
    const int unit = static_cast<int>(texture) - GL_TEXTURE0;
    return unit >= 0 && unit < 2 ? unit : -1;
}

// Returns 0 when the source does not compile, after printing the compiler's log to stderr;
// initFixedFunction stops on that 0.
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

// ---- drawing --------------------------------------------------------------------------------

// True when the uniform at location must be sent: its value differs from the last one sent.
bool uniformChanged(GLint location, const void* value, std::size_t bytes) {
    // WebGL gives -1 for a uniform the linked program does not have. Stopping here also keeps such
    // uniforms from sharing one entry under that key.
    if (location < 0) return false;
    // A new entry is filled with zeros, so without the test of added a first value of 0 would look
    // as if it had been sent already.
    const auto [it, added] = state().uniformValues.try_emplace(location);
    if (!added && std::memcmp(it->second.data(), value, bytes) == 0) return false;
    // An entry has 64 bytes, which is sixteen floats: one 4x4 matrix or the four generation
    // planes. A longer uniform would write past it, so the array type must grow before one is
    // added.
    std::memcpy(it->second.data(), value, bytes);
    return true;
}

void setMatrix4(GLint location, const float* m) {
    // GL_FALSE means no transposing: Matrix already has the column-major order that the shader
    // expects.
    if (uniformChanged(location, m, 16 * sizeof(float)))
        emscripten_glUniformMatrix4fv(location, 1, GL_FALSE, m);
}
void setMatrix3(GLint location, const float* m) {
    if (uniformChanged(location, m, 9 * sizeof(float)))
        emscripten_glUniformMatrix3fv(location, 1, GL_FALSE, m);
}
// count is the number of vec4 elements of a uniform array. With 4, the planes are compared and
// sent as one block of 64 bytes.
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

// Turns the current state into uniforms, just before each draw. The program must already be in
// use, because the glUniform calls act on the current one. line tells the shader whether the
// vertices are corners made by drawLinesAsQuads.
void uploadUniforms(bool line) {
    State& s = state();
    const Uniforms& u = s.uniforms;
    const Matrix& mv = s.modelView.back();
    setMatrix4(u.modelView, mv.m);
    setMatrix4(u.projection, s.projection.back().m);
    // Normals go through the inverse transpose of the model-view's upper 3x3.
    const Matrix inv = inverse(mv);
    // Each column here is a row of the inverse, which does the transposing. With glScalef(2, 1, 1)
    // a normal (1, 0, 0) becomes (0.5, 0, 0), and normals stay perpendicular to surfaces that are
    // stretched unevenly.
    const float normalMatrix[9] = {inv.m[0], inv.m[4], inv.m[8], inv.m[1], inv.m[5],
                                   inv.m[9], inv.m[2], inv.m[6], inv.m[10]};
    setMatrix3(u.normalMatrix, normalMatrix);
    // A width or height of 0 becomes 1. drawLinesAsQuads limits the viewport in the same way, and
    // the two have to agree because its corner offsets are in these pixels.
    setVec2(u.viewportSize, static_cast<float>(std::max(1, s.viewport[2])),
            static_cast<float>(std::max(1, s.viewport[3])));
    const bool lit = s.lighting;
    setInt(u.lighting, lit ? 1 : 0);
    // Without lighting these uniforms keep what they had. That is harmless, since uniformValues
    // remembers it and the next lit draw sends whatever differs.
    if (lit) {
        // With lighting on but light 0 off, the light gives nothing and the emission and scene
        // ambient computed below remain.
        static const float black[4] = {0, 0, 0, 1};
        setVec4(u.lightPosition, s.lightPosition);
        setVec4(u.lightDiffuse, s.light0 ? s.lightDiffuse : black);
        setVec4(u.lightAmbient, s.light0 ? s.lightAmbient : black);
        // The part of the lit colour that does not depend on the light: emission plus scene
        // ambient times material ambient. With the starting values each of red, green and blue is
        // 0 + 0.2 * 0.2 = 0.04.
        float scene[4];
        for (int i = 0; i < 4; ++i)
            scene[i] = s.materialEmission[i] + s.sceneAmbient[i] * s.materialAmbient[i];
        setVec4(u.sceneColor, scene);
        setVec4(u.materialAmbient, s.materialAmbient);
        setVec4(u.materialDiffuse, s.materialDiffuse);
    }
    // Four planes of four floats in the order unit 0 S, unit 0 T, unit 1 S, unit 1 T. The T plane
    // of unit 1 thus starts at (1 * 2 + 1) * 4 = 12. Planes of coordinates that are not generated
    // stay zero.
    float planes[16] = {};
    // Environment codes for the shader: 0 for a unit that is off, 1 modulate, 2 add, 3 replace. A
    // change of these numbers must be made in the shader too.
    int env[2] = {0, 0};
    // Generation codes for the shader, by unit and coordinate: 0 none, 1 object-linear, 2
    // eye-linear, 3 sphere map.
    int gen[2][2] = {{0, 0}, {0, 0}};
    for (int unit = 0; unit < 2; ++unit) {
        const TextureUnit& tu = s.units[unit];
        const auto info = s.textures.find(tu.bound);
        // A texture that was never bound through the layer, has no level 0, or has a mipmapped
        // minification filter switches the unit off for this draw.
        const bool on = tu.enabled && info != s.textures.end() && info->second.complete();
        // Two flags, whether S and T need the border blended in, then the texture's width and
        // height. The size defaults to 1 by 1 for a unit that is off.
        float clampInfo[4] = {0, 0, 1, 1};
        float border[4] = {0, 0, 0, 0};
        if (on) {
            // An environment mode other than GL_ADD and GL_REPLACE is drawn as GL_MODULATE.
            env[unit] = tu.envMode == GL_ADD ? 2 : tu.envMode == GL_REPLACE ? 3 : 1;
            const TextureInfo& t = info->second;
            // The border shows under GL_CLAMP just when neighbouring texels are blended. Nearest
            // sampling of a coordinate held to 0..1 picks a texel of the image itself, so the
            // flags stay 0 then.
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
                std::memcpy(planes + (unit * 2 + c) * 4,
                            g.mode == GL_OBJECT_LINEAR ? g.objectPlane : g.eyePlane,
                            4 * sizeof(float));
            }
        }
        // Sent for units that are off as well, with the defaults, so that nothing of an earlier
        // texture is left in the uniforms.
        setVec4(unit == 0 ? u.clamp0 : u.clamp1, clampInfo);
        setVec4(unit == 0 ? u.border0 : u.border1, border);
    }
    setInt(u.env0, env[0]);
    setInt(u.env1, env[1]);
    setInt2(u.texGen0, gen[0][0], gen[0][1]);
    setInt2(u.texGen1, gen[1][0], gen[1][1]);
    setVec4(u.planes, planes, 4);
    // The shader chooses between flat and smooth colours by this, which is why submit has to put
    // the right colour into the vertex that flat shading reads.
    setInt(u.flat, s.shadeModel == GL_FLAT ? 1 : 0);
    setInt(u.line, line ? 1 : 0);
    setFloat(u.halfWidth, 0.5f * s.lineWidth);
}

// Where uploaded data lies: a buffer and the offset in it.
struct Placed {
    // After stream or place this buffer is also the one bound to the ring's target, so attribute
    // pointers can be set without binding it again.
    GLuint buffer;
    std::size_t offset;
};

constexpr std::size_t ringBufferBytes = std::size_t{4} << 20;
// Arrays from this size on are compared with what was drawn last time before uploading.
constexpr std::size_t cachedMinBytes = std::size_t{16} << 10;
// An array that changed this often is streamed from then on.
constexpr int streamedAfterChanges = 2;

// Copies bytes into the ring and tells where they lie. For the index ring the layer's vertex array
// has to be bound first, since the element buffer binding is part of that vertex array.
Placed stream(Ring& ring, const void* data, std::size_t bytes) {
    State& s = state();
    // Data is never split over two buffers. With 4,190,000 of 4,194,304 bytes used, a request for
    // 10,000 goes to the start of the next buffer and the rest of this one stays empty for this
    // round.
    if (ring.used + bytes > ring.sizes[ring.current]) {
        ring.current = (ring.current + 1) % Ring::count;
        ring.used = 0;
    }
    // A reference, so that a name generated here is stored in the ring.
    GLuint& buffer = ring.buffers[ring.current];
    if (buffer == 0) emscripten_glGenBuffers(1, &buffer);
    emscripten_glBindBuffer(ring.target, buffer);
    std::size_t& size = ring.sizes[ring.current];
    // This can hold only right after moving to a new buffer, because otherwise the test above has
    // shown that the data fits. The half added on top leaves room for growth: 6 MiB of data
    // allocates 9 MiB.
    if (bytes > size) {
        size = std::max(ringBufferBytes, bytes + bytes / 2);
        emscripten_glBufferData(ring.target, static_cast<GLsizeiptr>(size), nullptr,
                                webgl::STREAM_DRAW);
    }
    const std::size_t offset = ring.used;
    emscripten_glBufferSubData(ring.target, static_cast<GLintptr>(offset),
                               static_cast<GLsizeiptr>(bytes), data);
    // The next upload starts at a multiple of 16, which keeps float attributes and 32-bit indices
    // aligned: 68 bytes from offset 0 leave used at 80. The rounding may carry used past the end
    // of the buffer, and then the next request moves on.
    ring.used = (offset + bytes + 15) & ~std::size_t{15};
    s.uploadedBytes += bytes;
    return {buffer, offset};
}

// Client data on the GPU: a large array that is the same as last time is not sent again.
Placed place(Ring& ring, std::unordered_map<const void*, CachedArray>& cache, const void* data,
             std::size_t bytes) {
    // Small arrays are streamed at once; for them no copy is kept and nothing is compared.
    if (bytes < cachedMinBytes) return stream(ring, data, bytes);
    CachedArray& entry = cache[data];
    // Once an array has been given up it stays streamed, with no more comparing, until
    // releaseCachedArrays forgets it.
    if (entry.changes >= streamedAfterChanges) return stream(ring, data, bytes);
    // A shorter draw from the same address may use the longer upload, since its bytes are the
    // beginning of what the buffer holds. A longer one fails the size test and is treated as a
    // change.
    if (entry.buffer != 0 && entry.copy.size() >= bytes &&
        std::memcmp(entry.copy.data(), data, bytes) == 0) {
        emscripten_glBindBuffer(ring.target, entry.buffer);
        return {entry.buffer, 0};
    }
    // The first upload is not a change. The first difference after it raises changes to 1 and
    // refills the buffer; the second raises it to 2, and from then on the array is streamed.
    if (entry.buffer == 0) {
        emscripten_glGenBuffers(1, &entry.buffer);
    } else if (++entry.changes >= streamedAfterChanges) {
        // Setting buffer to 0 along with the deletion keeps releaseCachedArrays from deleting the
        // same name again.
        emscripten_glDeleteBuffers(1, &entry.buffer);
        entry.buffer = 0;
        entry.copy = {};
        return stream(ring, data, bytes);
    }
    const auto* bytesIn = static_cast<const unsigned char*>(data);
    // The copy and the buffer must hold the same bytes, or a later comparison would draw stale
    // data. Both are therefore replaced together, here and in the upload below.
    entry.copy.assign(bytesIn, bytesIn + bytes);
    emscripten_glBindBuffer(ring.target, entry.buffer);
    emscripten_glBufferData(ring.target, static_cast<GLsizeiptr>(bytes), data, webgl::STATIC_DRAW);
    state().uploadedBytes += bytes;
    return {entry.buffer, 0};
}

// Every attribute from the layer's own vertices at that place.
void bindVertexLayout(const Placed& at) {
    // The index in this table is the attribute location in the shader, and the sizes count floats.
    static const struct {
        GLint size;
        std::size_t offset;
    } attributes[] = {{3, offsetof(Vertex, position)},  {4, offsetof(Vertex, color)},
                      {3, offsetof(Vertex, normal)},    {2, offsetof(Vertex, texCoord0)},
                      {2, offsetof(Vertex, texCoord1)}, {3, offsetof(Vertex, line)}};
    // glVertexAttribPointer takes the buffer that is bound at the time of the call, so the binding
    // has to come first.
    emscripten_glBindBuffer(webgl::ARRAY_BUFFER, at.buffer);
    for (GLuint i = 0; i < 6; ++i) {
        // Each of the six is enabled every time, because unbindUnused may have switched some off
        // for an earlier draw from client arrays.
        emscripten_glEnableVertexAttribArray(i);
        emscripten_glVertexAttribPointer(
            i, attributes[i].size, GL_FLOAT, GL_FALSE, sizeof(Vertex),
            reinterpret_cast<const void*>(at.offset + attributes[i].offset));
    }
}

// Quads are cut into (0,1,2) and (0,2,3), the diagonal Mesa takes, which decides how colours
// and texture coordinates spread over a quad that is not flat.
void ensureQuadIndices(std::size_t quads) {
    // Leaves the shared quad indices bound and long enough for the given number of quads. The
    // layer's vertex array must be bound.
    State& s = state();
    // Bound even when nothing has to grow, because an indexed client draw leaves its own index
    // buffer in the vertex array.
    emscripten_glBindBuffer(webgl::ELEMENT_ARRAY_BUFFER, s.indexBuffer);
    if (quads <= s.indexQuads) return;
    // Growing to at least twice the old size keeps slowly rising counts from rebuilding the buffer
    // at each draw: going from 100 quads to 101 makes room for 200.
    const std::size_t capacity = std::max<std::size_t>(quads, 2 * s.indexQuads);
    std::vector<GLuint> indices(capacity * 6);
    for (std::size_t q = 0; q < capacity; ++q) {
        // The first vertex of quad q. Quad 1 gives the indices 4, 5, 6 and 4, 6, 7. The pattern
        // does not depend on the vertices, so one buffer serves every quad draw that starts at
        // vertex 0.
        const auto b = static_cast<GLuint>(q * 4);
        const GLuint quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        std::memcpy(&indices[q * 6], quad, sizeof quad);
    }
    emscripten_glBufferData(webgl::ELEMENT_ARRAY_BUFFER,
                            static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                            indices.data(), webgl::STATIC_DRAW);
    s.indexQuads = capacity;
}

// Draws vertices in the layer's own layout. It may overwrite colours in them when quads are flat,
// so the caller must pass memory that it owns. For quads the count should be a multiple of 4.
void submit(GLenum mode, Vertex* vertices, std::size_t count, bool line) {
    State& s = state();
    if (count == 0 || s.program == 0) return;
    // A flat quad takes its last vertex's colour; the first triangle's own last vertex is the
    // quad's third, which gets that colour (smooth colours are not used when flat).
    if (mode == GL_QUADS && s.shadeModel == GL_FLAT) {
        for (std::size_t q = 0; q + 3 < count; q += 4)
            std::memcpy(vertices[q + 2].color, vertices[q + 3].color, sizeof vertices[q].color);
    }
    // The program comes before the uniforms and the vertex array before the attribute pointers,
    // because each of these later calls changes whatever is current.
    emscripten_glUseProgram(s.program);
    emscripten_glBindVertexArray(s.vertexArray);
    const Placed at = stream(s.vertexRing, vertices, count * sizeof(Vertex));
    bindVertexLayout(at);
    uploadUniforms(line);
    if (mode == GL_QUADS) {
        // Quads go out as two triangles each, since WebGL has no quads: 12 vertices are 3 quads
        // and 18 indices.
        const std::size_t quads = count / 4;
        ensureQuadIndices(quads);
        emscripten_glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT,
                                  nullptr);
    } else {
        emscripten_glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    }
}

// Blends each float of the vertex, so the colour, normal and texture coordinates of a cut line end
// fit its new position. t = 0 gives a and t = 1 gives b.
void lerpVertex(const Vertex& a, const Vertex& b, float t, Vertex& out) {
    const float* pa = &a.position[0];
    const float* pb = &b.position[0];
    float* po = &out.position[0];
    for (std::size_t i = 0; i < sizeof(Vertex) / sizeof(float); ++i)
        po[i] = pa[i] + (pb[i] - pa[i]) * t;
}

// Takes a vertex from object space to clip space with w = 1, before the division by w.
void clipOf(const Matrix& mvp, const Vertex& v, float clip[4]) {
    const float p[4] = {v.position[0], v.position[1], v.position[2], 1.0f};
    transform(mvp, p, clip);
}

// Antialiased or wide lines: every segment becomes a screen-aligned quad, half a pixel
// wider on each side than the line and half a pixel longer at each end, whose fragments
// take the covered share of the pixel as alpha.
void drawLinesAsQuads(const std::vector<std::pair<std::size_t, std::size_t>>& segments,
                      const Vertex* vertices) {
    State& s = state();
    // The corners are computed here in pixels but placed by the shader from the same matrices, so
    // both have to use the tops of the same stacks.
    const Matrix mvp = multiply(s.projection.back(), s.modelView.back());
    // A width below 1 is drawn as 1. For a smooth line of width 1, halfWidth is 0.5, across is 1
    // and along is 0.5; for a plain line of width 3, across is 1.5 and along is 0.
    const float halfWidth = 0.5f * std::max(s.lineWidth, 1.0f);
    const float across = s.lineSmooth ? halfWidth + 0.5f : halfWidth;
    const float along = s.lineSmooth ? 0.5f : 0.0f;
    const float w = static_cast<float>(std::max(1, s.viewport[2]));
    const float h = static_cast<float>(std::max(1, s.viewport[3]));
    s.lineQuads.clear();
    for (const auto& [ia, ib] : segments) {
        // Copies, because clipping may replace one end while the neighbouring segment of a strip
        // still needs the original vertex.
        Vertex a = vertices[ia];
        Vertex b = vertices[ib];
        float ca[4], cb[4];
        clipOf(mvp, a, ca);
        clipOf(mvp, b, cb);
        // Cut at the near plane first: sideways offsets need both ends in front of the eye.
        const float da = ca[2] + ca[3];
        // z + w is zero on the near plane and negative behind it, so the signs of da and db tell
        // on which side each end lies.
        const float db = cb[2] + cb[3];
        if (da < 0.0f && db < 0.0f) continue;
        if (da < 0.0f || db < 0.0f) {
            // The place where z + w reaches zero between the ends. With da = -1 and db = 3, t = -1
            // / -4 = 0.25, a quarter of the way from a. One value is negative and the other is
            // not, so the divisor cannot be zero.
            const float t = da / (da - db);
            Vertex cut;
            lerpVertex(a, b, t, cut);
            (da < 0.0f ? a : b) = cut;
            // One end has moved, so the clip coordinates are taken again before they are divided.
            clipOf(mvp, a, ca);
            clipOf(mvp, b, cb);
        }
        // Both ends are divided by w next; a w of nearly zero or less would throw the point far
        // away or mirror it.
        if (ca[3] <= 1e-6f || cb[3] <= 1e-6f) continue;
        // Pixels measured from the centre of the viewport: in a viewport 800 wide, x / w = 0.5
        // becomes 200. Differences between two such points are true screen distances, whatever the
        // aspect ratio.
        const float ax = ca[0] / ca[3] * 0.5f * w, ay = ca[1] / ca[3] * 0.5f * h;
        const float bx = cb[0] / cb[3] * 0.5f * w, by = cb[1] / cb[3] * 0.5f * h;
        float dx = bx - ax, dy = by - ay;
        const float length = std::sqrt(dx * dx + dy * dy);
        // A segment without length on the screen has no direction, and dividing would give NaN. It
        // is taken as horizontal, so a smooth one still becomes a small dot.
        if (length > 1e-6f) {
            dx /= length;
            dy /= length;
        } else {
            dx = 1.0f;
            dy = 0.0f;
        }
        // The direction turned by a quarter and scaled to the half width: a line along (1, 0) with
        // across = 1 gets the offset (0, 1).
        const float nx = -dy * across, ny = dx * across;
        // Pushes each end outwards along the line. It is zero unless the line is smooth.
        const float ex = dx * along, ey = dy * along;
        // The last two corners belong to the segment's second end, whose colour flat shading
        // uses.
        const struct {
            // The corners go round the outline, first a's two sides and then b's, so that the
            // triangles (0,1,2) and (0,2,3) cover the quad without crossing.
            const Vertex* end;
            float ox, oy, edge;
        } corners[4] = {{&a, nx - ex, ny - ey, across},
                        {&a, -nx - ex, -ny - ey, -across},
                        {&b, -nx + ex, -ny + ey, -across},
                        {&b, nx + ex, ny + ey, across}};
        // The position stays that of the line's end, in object space, and the sideways step
        // travels separately in pixels. The width on the screen thus does not depend on depth.
        for (const auto& c : corners) {
            Vertex v = *c.end;
            v.line[0] = c.ox;
            v.line[1] = c.oy;
            v.line[2] = c.edge;
            s.lineQuads.push_back(v);
        }
    }
    // Every segment may have been dropped by the clipping above.
    if (s.lineQuads.empty()) return;
    // Lines are never culled.
    if (s.cullFace) emscripten_glDisable(GL_CULL_FACE);
    // Goes to submit and not through draw, because draw would submit these quads without marking
    // them as lines. Four corners were added for each segment, so the count is a multiple of 4.
    submit(GL_QUADS, s.lineQuads.data(), s.lineQuads.size(), true);
    if (s.cullFace) emscripten_glEnable(GL_CULL_FACE);
}

// Chooses how gathered vertices are drawn. glEnd comes here, and so do the array draws that
// arraysGoStraight turns down. The vertices may be changed on the way, as submit does for flat
// quads.
void draw(GLenum mode, Vertex* vertices, std::size_t count) {
    State& s = state();
    switch (mode) {
        case GL_QUADS:
            // An incomplete last quad is dropped: 10 vertices draw 2 quads.
            submit(GL_QUADS, vertices, count - count % 4, false);
            return;
        case GL_LINES:
        case GL_LINE_STRIP:
        case GL_LINE_LOOP: {
            // A plain line of width 1 can be drawn by the GPU itself. arraysGoStraight tests the
            // same condition, and the two must stay in step.
            if (!s.lineSmooth && s.lineWidth == 1.0f) {
                submit(mode, vertices, count, false);
                return;
            }
            std::vector<std::pair<std::size_t, std::size_t>> segments;
            if (mode == GL_LINES) {
                // Writing i + 1 < count rather than i < count - 1 keeps an empty list from
                // wrapping round to a huge number. A vertex left over at the end is ignored: 5
                // vertices give (0,1) and (2,3).
                for (std::size_t i = 0; i + 1 < count; i += 2) segments.emplace_back(i, i + 1);
            } else {
                // Four vertices give (0,1), (1,2) and (2,3), and a loop adds (3,0). A loop of two
                // vertices is not closed, as that would draw its one segment twice.
                for (std::size_t i = 0; i + 1 < count; ++i) segments.emplace_back(i, i + 1);
                if (mode == GL_LINE_LOOP && count > 2) segments.emplace_back(count - 1, 0);
            }
            drawLinesAsQuads(segments, vertices);
            return;
        }
        case GL_POINTS:
        case GL_TRIANGLES:
        case GL_TRIANGLE_STRIP:
        case GL_TRIANGLE_FAN:
            submit(mode, vertices, count, false);
            return;
        // Modes without a case, such as GL_POLYGON and GL_QUAD_STRIP, draw nothing and leave an
        // error.
        default:
            setError(GL_INVALID_ENUM);
    }
}

// Takes the attributes as they are at this moment, so a later glColor or glNormal leaves vertices
// already made unchanged.
Vertex currentVertex(float x, float y, float z) {
    const State& s = state();
    Vertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    std::memcpy(v.color, s.color, sizeof v.color);
    std::memcpy(v.normal, s.normal, sizeof v.normal);
    std::memcpy(v.texCoord0, s.texCoord[0], sizeof v.texCoord0);
    std::memcpy(v.texCoord1, s.texCoord[1], sizeof v.texCoord1);
    return v;
}

// Reads component i of one array element as a float. Bytes are scaled so that 255 becomes 1.0;
// other data is taken to be floats, as the pointer functions admit nothing else.
float component(const ClientArray& a, std::size_t index, int i) {
    const std::size_t elementSize =
        static_cast<std::size_t>(a.size) * (a.type == GL_UNSIGNED_BYTE ? 1 : sizeof(float));
    const std::size_t stride = a.stride ? static_cast<std::size_t>(a.stride) : elementSize;
    const auto* base = static_cast<const unsigned char*>(a.pointer) + index * stride;
    if (a.type == GL_UNSIGNED_BYTE) return static_cast<float>(base[i]) / 255.0f;
    float f;
    // Copied rather than read through a float pointer, because client arrays need not be aligned
    // for floats.
    std::memcpy(&f, base + static_cast<std::size_t>(i) * sizeof(float), sizeof f);
    return f;
}

// Capabilities the shader takes over are just recorded and return at once, as WebGL does not know
// them. Those that WebGL has leave the switch by break and are passed on below.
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
            // Texturing and coordinate generation belong to the unit chosen by glActiveTextureARB,
            // not to the client-side unit.
            s.units[s.activeUnit].enabled = on;
            return;
        case GL_TEXTURE_GEN_S:
            s.units[s.activeUnit].gen[0].enabled = on;
            return;
        case GL_TEXTURE_GEN_T:
            s.units[s.activeUnit].gen[1].enabled = on;
            return;
        case GL_CULL_FACE:
            // Recorded as well as passed on, because drawLinesAsQuads has to know whether to
            // switch culling back on.
            s.cullFace = on;
            break;
        case GL_BLEND:
            s.blend = on;
            break;
        case GL_DEPTH_TEST:
            s.depthTest = on;
            break;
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

// The record of the texture bound to the active unit, or null when its name is not known. The
// pointer holds until that texture is deleted.
TextureInfo* boundTexture() {
    State& s = state();
    const GLuint name = s.units[s.activeUnit].bound;
    const auto it = s.textures.find(name);
    return it == s.textures.end() ? nullptr : &it->second;
}

}  // namespace

// Needs a current WebGL context. Builds the program and the buffers; until it has succeeded,
// program is 0 and draws do nothing. On failure the reason goes to stderr and the result is false.
bool initFixedFunction() {
    State& s = state();
    // Uniforms belong to a program. Values remembered from another one would keep the first draws
    // from sending what this one needs.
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
        // Keeps the draw functions from using a program that did not link.
        s.program = 0;
        return false;
    }
    const auto at = [&](const char* name) {
        return emscripten_glGetUniformLocation(s.program, name);
    };
    Uniforms& u = s.uniforms;
    // Positional: the names stand in the order in which Uniforms declares its members.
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
    // The samplers keep the units 0 and 1 for good, so they are set once, directly. glUniform1i
    // acts on the program in use, hence this call first.
    emscripten_glUseProgram(s.program);
    emscripten_glUniform1i(u.sampler0, 0);
    emscripten_glUniform1i(u.sampler1, 1);

    // The rings' buffers are made now, at their size, with nothing bound to the layer's vertex
    // array yet: made by the first frames that stream, each cost its frame milliseconds.
    for (Ring* ring : {&s.vertexRing, &s.indexRing}) {
        for (int i = 0; i < Ring::count; ++i) {
            if (ring->buffers[i] == 0) emscripten_glGenBuffers(1, &ring->buffers[i]);
            emscripten_glBindBuffer(ring->target, ring->buffers[i]);
            emscripten_glBufferData(ring->target, static_cast<GLsizeiptr>(ringBufferBytes), nullptr,
                                    webgl::STREAM_DRAW);
            // stream trusts this size. With it recorded, the first uploads find room and do not
            // allocate again.
            ring->sizes[i] = ringBufferBytes;
        }
    }
    // The element binding is part of whichever vertex array is bound, so it is cleared before the
    // layer's own is created and bound.
    emscripten_glBindBuffer(webgl::ELEMENT_ARRAY_BUFFER, 0);
    emscripten_glGenVertexArrays(1, &s.vertexArray);
    emscripten_glBindVertexArray(s.vertexArray);
    emscripten_glGenBuffers(1, &s.indexBuffer);
    // Bound after the vertex array, so that the quad indices become part of it.
    emscripten_glBindBuffer(webgl::ELEMENT_ARRAY_BUFFER, s.indexBuffer);
    // Desktop OpenGL as Mesa draws it: no dithering.
    emscripten_glDisable(GL_DITHER);
    // Starts from the real viewport, because line widths and queries use the copy kept here even
    // if glViewport is never called.
    emscripten_glGetIntegerv(GL_VIEWPORT, s.viewport);
    // Object-linear and eye-linear planes start as s = x, t = y.
    for (TextureUnit& unit : s.units) {
        unit.gen[0].objectPlane[0] = unit.gen[0].eyePlane[0] = 1.0f;
        unit.gen[1].objectPlane[1] = unit.gen[1].eyePlane[1] = 1.0f;
    }
    return true;
}

// Sends a large array ahead of its first draw. It goes through the same cache as the draws, so
// contents that differ from the last time count as a change. Small arrays are skipped, since they
// would be streamed and then streamed again when drawn.
void keepClientArray(const void* data, std::size_t bytes) {
    State& s = state();
    if (data && bytes >= cachedMinBytes) place(s.vertexRing, s.cachedVertices, data, bytes);
}

// Frees the GPU buffers of all cached arrays and forgets their history. The next draw uploads them
// afresh, and arrays that had been given up as changing may be cached again.
void releaseCachedArrays() {
    State& s = state();
    for (auto* cache : {&s.cachedVertices, &s.cachedIndices}) {
        for (auto& entry : *cache) {
            if (entry.second.buffer != 0) emscripten_glDeleteBuffers(1, &entry.second.buffer);
        }
        cache->clear();
    }
}

// Reading resets the counter, so each call gives what was sent since the one before.
std::size_t takeUploadedBytes() {
    State& s = state();
    const std::size_t bytes = s.uploadedBytes;
    s.uploadedBytes = 0;
    return bytes;
}

// Looks up extension functions by name. It gives null for a null name and for any name other than
// these three.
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

using namespace quorvane::web;

extern "C" {

// The layer's own error comes first, and WebGL is asked only when there is none. If both have one
// waiting, it takes two calls to see them.
GLenum glGetError(void) {
    State& s = state();
    const GLenum error = s.error;
    s.error = GL_NO_ERROR;
    return error != GL_NO_ERROR ? error : emscripten_glGetError();
}

const GLubyte* glGetString(GLenum name) {
    // Stays null for a name that has no case, and null is then what the caller gets, along with
    // the error.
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

// Answers from the state what WebGL does not know or what is kept here anyway, and hands every
// other name to WebGL.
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
            // Matches the two elements of State::units and of the client texture coordinate
            // arrays.
            return;
        case GL_DEPTH_BITS:
            *params = 24;
            return;
        default:
            emscripten_glGetIntegerv(pname, params);
    }
}

// Matrices come out as sixteen floats in column-major order, so params must have room for them. A
// name without a case is an error here and is not passed on.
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

// Answers from the recorded flags without asking WebGL. The texture capabilities are those of the
// active unit.
GLboolean glIsEnabled(GLenum cap) {
    const State& s = state();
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

void glEnableClientState(GLenum array) {
    // Just sets the flag. An array that is enabled but has never been given a pointer is treated
    // by the draws as if it were disabled.
    ClientState& c = state().client;
    switch (array) {
        case GL_VERTEX_ARRAY:
            c.vertex.enabled = true;
            break;
        case GL_NORMAL_ARRAY:
            c.normal.enabled = true;
            break;
        case GL_COLOR_ARRAY:
            c.color.enabled = true;
            break;
        case GL_TEXTURE_COORD_ARRAY:
            // The unit comes from glClientActiveTextureARB, which is separate from the one
            // glActiveTextureARB sets.
            c.texCoord[c.clientActive].enabled = true;
            break;
        case GL_INDEX_ARRAY:
            c.index.enabled = true;
            break;
        case GL_EDGE_FLAG_ARRAY:
            c.edgeFlag.enabled = true;
            break;
        default:
            setError(GL_INVALID_ENUM);
    }
}

void glDisableClientState(GLenum array) {
    ClientState& c = state().client;
    switch (array) {
        case GL_VERTEX_ARRAY:
            c.vertex.enabled = false;
            break;
        case GL_NORMAL_ARRAY:
            c.normal.enabled = false;
            break;
        case GL_COLOR_ARRAY:
            c.color.enabled = false;
            break;
        case GL_TEXTURE_COORD_ARRAY:
            c.texCoord[c.clientActive].enabled = false;
            break;
        case GL_INDEX_ARRAY:
            c.index.enabled = false;
            break;
        case GL_EDGE_FLAG_ARRAY:
            c.edgeFlag.enabled = false;
            break;
        default:
            setError(GL_INVALID_ENUM);
    }
}

void glPushClientAttrib(GLbitfield /*mask*/) {
    // Only the vertex-array group exists here; pixel-store state is not pushed.
    State& s = state();
    // Saves a copy, so the current arrays go on as they are and can be changed freely until the
    // pop.
    s.clientStack.push_back(s.client);
}

void glPopClientAttrib(void) {
    State& s = state();
    if (s.clientStack.empty()) {
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    s.client = s.clientStack.back();
    s.clientStack.pop_back();
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    State& s = state();
    // Kept because lines drawn as quads and the shader's viewport size need the width and height
    // at each draw.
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
// Stored without a check: everywhere it is used it is compared with GL_FLAT, so any other value
// draws smoothly.
void glShadeModel(GLenum mode) { state().shadeModel = mode; }
void glLineWidth(GLfloat width) {
    // A width of zero or less leaves the last one in place, so the width read by the draws is
    // always positive.
    if (width > 0.0f) state().lineWidth = width;
}
void glHint(GLenum /*target*/, GLenum /*mode*/) {}
void glFlush(void) { emscripten_glFlush(); }
void glFinish(void) { emscripten_glFinish(); }

void glPixelStorei(GLenum pname, GLint param) {
    // Reads always come through an RGBA copy of our own; the caller's packing is kept here.
    if (pname == GL_PACK_ALIGNMENT) {
        state().packAlignment = param;
        return;
    }
    emscripten_glPixelStorei(pname, param);
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  GLvoid* pixels) {
    // Nothing is asked for, and the address of the first pixel of an empty buffer is never taken.
    if (width <= 0 || height <= 0) return;
    if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA)) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // WebGL reads RGBA bytes only.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
    // A row of RGBA bytes is a multiple of 4 long, so with this alignment WebGL writes the rows
    // without gaps, as the indexing below expects.
    emscripten_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    emscripten_glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const std::size_t channels = format == GL_RGB ? 3 : 4;
    const auto align = static_cast<std::size_t>(std::max(1, state().packAlignment));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    // Rounds the row up to the caller's alignment: 5 RGB pixels are 15 bytes, which an alignment
    // of 4 makes 16. The bytes added at the end of a row are not written.
    const std::size_t stride = (rowBytes + align - 1) / align * align;
    auto* out = static_cast<unsigned char*>(pixels);
    for (GLsizei row = 0; row < height; ++row) {
        const unsigned char* from = &rgba[static_cast<std::size_t>(row) * width * 4];
        unsigned char* to = out + static_cast<std::size_t>(row) * stride;
        // Each pixel gives its first 3 or 4 bytes, so for GL_RGB the alpha is left out.
        for (GLsizei i = 0; i < width; ++i)
            std::memcpy(to + static_cast<std::size_t>(i) * channels, from + i * 4, channels);
    }
}

void glMatrixMode(GLenum mode) {
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) {
        setError(GL_INVALID_ENUM);
        return;
    }
    state().matrixMode = mode;
}

void glLoadIdentity(void) { currentMatrix() = Matrix{}; }

void glLoadMatrixf(const GLfloat* m) { std::memcpy(currentMatrix().m, m, sizeof(Matrix)); }

void glLoadMatrixd(const GLdouble* m) {
    Matrix& c = currentMatrix();
    for (int i = 0; i < 16; ++i) c.m[i] = static_cast<float>(m[i]);
}

void glMultMatrixf(const GLfloat* m) {
    Matrix b;
    // Read into a matrix of its own first. The callers' sixteen floats are column-major, as Matrix
    // is, so a plain copy will do.
    std::memcpy(b.m, m, sizeof b.m);
    multiplyCurrent(b);
}

void glMultMatrixd(const GLdouble* m) {
    Matrix b;
    for (int i = 0; i < 16; ++i) b.m[i] = static_cast<float>(m[i]);
    multiplyCurrent(b);
}

void glPushMatrix(void) {
    std::vector<Matrix>& stack = currentStack();
    // At most 32 matrices on each stack, the first one included. A push beyond that changes
    // nothing but the error.
    if (stack.size() >= 32) {
        setError(GL_STACK_OVERFLOW);
        return;
    }
    stack.push_back(stack.back());
}

void glPopMatrix(void) {
    std::vector<Matrix>& stack = currentStack();
    // The last matrix has to stay, because currentMatrix uses back() without a test.
    if (stack.size() <= 1) {
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    stack.pop_back();
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Matrix t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    multiplyCurrent(t);
}

void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    glTranslatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // An axis without length names no rotation, so the matrix is left as it is instead of being
    // filled with NaN.
    if (length == 0.0f) return;
    x /= length;
    y /= length;
    z /= length;
    const float radians = angle * 3.14159265358979323846f / 180.0f;
    // k is the share of the axis' own direction in each element; with the sines it makes the usual
    // axis-angle matrix, written column by column. A turn of 90 degrees about z has c = 0, s = 1,
    // k = 1, which sets m[1] = 1 and m[4] = -1 and takes (1, 0, 0) to (0, 1, 0).
    const float c = std::cos(radians), s = std::sin(radians), k = 1.0f - c;
    Matrix r;
    r.m[0] = x * x * k + c;
    r.m[1] = y * x * k + z * s;
    r.m[2] = x * z * k - y * s;
    r.m[4] = x * y * k - z * s;
    r.m[5] = y * y * k + c;
    r.m[6] = y * z * k + x * s;
    r.m[8] = x * z * k + y * s;
    r.m[9] = y * z * k - x * s;
    r.m[10] = z * z * k + c;
    multiplyCurrent(r);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    Matrix m;
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    multiplyCurrent(m);
}

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
             GLdouble zFar) {
    // Each of these pairs is subtracted and divided by below, so equal values are refused before
    // the matrix is touched.
    if (left == right || bottom == top || zNear == zFar) {
        setError(GL_INVALID_VALUE);
        return;
    }
    Matrix m;
    // Scales the box to a width of 2 and m[12] centres it. With left = 0 and right = 800 these are
    // 0.0025 and -1, so x = 400 lands on 0 and x = 800 on 1.
    m.m[0] = static_cast<float>(2.0 / (right - left));
    m.m[5] = static_cast<float>(2.0 / (top - bottom));
    // Negative because the eye looks along -z: z = -zNear becomes -1 and z = -zFar becomes 1.
    m.m[10] = static_cast<float>(-2.0 / (zFar - zNear));
    m.m[12] = static_cast<float>(-(right + left) / (right - left));
    m.m[13] = static_cast<float>(-(top + bottom) / (top - bottom));
    m.m[14] = static_cast<float>(-(zFar + zNear) / (zFar - zNear));
    multiplyCurrent(m);
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
               GLdouble zFar) {
    // Besides the divisions by zero, planes at or behind the eye are refused, since a perspective
    // has no sensible depth there.
    if (zNear <= 0.0 || zFar <= 0.0 || left == right || bottom == top || zNear == zFar) {
        setError(GL_INVALID_VALUE);
        return;
    }
    Matrix m;
    m.m[0] = static_cast<float>(2.0 * zNear / (right - left));
    m.m[5] = static_cast<float>(2.0 * zNear / (top - bottom));
    m.m[8] = static_cast<float>((right + left) / (right - left));
    m.m[9] = static_cast<float>((top + bottom) / (top - bottom));
    // With m[14] this sends the near plane to -1 and the far plane to 1 after the division by w.
    // For near 1 and far 3 they are -2 and -3: z = -1 gives (2 - 3) / 1 = -1 and z = -3 gives (6 -
    // 3) / 3 = 1.
    m.m[10] = static_cast<float>(-(zFar + zNear) / (zFar - zNear));
    // Puts -z into w, and the division by w then makes distant things smaller. m[15] has to be
    // cleared as well, because the matrix starts as the identity.
    m.m[11] = -1.0f;
    m.m[14] = static_cast<float>(-2.0 * zFar * zNear / (zFar - zNear));
    m.m[15] = 0.0f;
    multiplyCurrent(m);
}

void glBegin(GLenum mode) {
    State& s = state();
    if (s.inBegin) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    s.inBegin = true;
    // Not checked here. A mode that cannot be drawn shows up as an error when glEnd hands it to
    // draw.
    s.beginMode = mode;
    s.immediate.clear();
}

void glEnd(void) {
    State& s = state();
    if (!s.inBegin) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    // The pair is closed before drawing, whatever draw makes of the mode. The vertices stay in
    // immediate until the next glBegin clears them.
    s.inBegin = false;
    draw(s.beginMode, s.immediate.data(), s.immediate.size());
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    State& s = state();
    // Outside a glBegin and glEnd pair the vertex is ignored.
    if (s.inBegin) s.immediate.push_back(currentVertex(x, y, z));
}
void glVertex2f(GLfloat x, GLfloat y) { glVertex3f(x, y, 0.0f); }
void glVertex3fv(const GLfloat* v) { glVertex3f(v[0], v[1], v[2]); }

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    float* n = state().normal;
    n[0] = x;
    n[1] = y;
    n[2] = z;
}
void glNormal3fv(const GLfloat* v) { glNormal3f(v[0], v[1], v[2]); }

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
    // Bytes become 0..1 as in component, so a colour given here and the same bytes from a colour
    // array agree.
    glColor4f(red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f);
}
void glColor3ub(GLubyte red, GLubyte green, GLubyte blue) { glColor4ub(red, green, blue, 255); }

// Sets unit 0, whichever unit is active; the other unit is reached through glMultiTexCoord2fARB.
void glTexCoord2f(GLfloat s, GLfloat t) {
    float* tc = state().texCoord[0];
    tc[0] = s;
    tc[1] = t;
}

void glMultiTexCoord2fARB(GLenum target, GLfloat s, GLfloat t) {
    const int unit = unitIndex(target);
    if (unit < 0) {
        setError(GL_INVALID_ENUM);
        return;
    }
    float* tc = state().texCoord[unit];
    tc[0] = s;
    tc[1] = t;
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    // component and bindDividedArrays read positions as floats without looking at the type, so
    // this check is what they rely on. A bad size or stride is reported before a bad type.
    if (size < 2 || size > 4 || type != GL_FLOAT || stride < 0) {
        setError(size < 2 || size > 4 || stride < 0 ? GL_INVALID_VALUE : GL_INVALID_ENUM);
        return;
    }
    // The whole description is replaced, but the enabled flag is carried over, as it belongs to
    // glEnableClientState.
    state().client.vertex = {state().client.vertex.enabled, size, type, stride, pointer};
}

void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
    if (type != GL_FLOAT || stride < 0) {
        setError(stride < 0 ? GL_INVALID_VALUE : GL_INVALID_ENUM);
        return;
    }
    // Normals have three components in OpenGL, so the size is fixed here and not a parameter.
    state().client.normal = {state().client.normal.enabled, 3, type, stride, pointer};
}

void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    if (size < 3 || size > 4 || (type != GL_FLOAT && type != GL_UNSIGNED_BYTE) || stride < 0) {
        setError(size < 3 || size > 4 || stride < 0 ? GL_INVALID_VALUE : GL_INVALID_ENUM);
        return;
    }
    state().client.color = {state().client.color.enabled, size, type, stride, pointer};
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    if (size < 1 || size > 4 || type != GL_FLOAT || stride < 0) {
        setError(size < 1 || size > 4 || stride < 0 ? GL_INVALID_VALUE : GL_INVALID_ENUM);
        return;
    }
    ClientState& c = state().client;
    // Stored for the client-active unit, so the caller selects the unit first.
    c.texCoord[c.clientActive] = {c.texCoord[c.clientActive].enabled, size, type, stride, pointer};
}

void glInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer) {
    ClientState& c = state().client;
    const auto* base = static_cast<const unsigned char*>(pointer);
    // The format decides which arrays are on, so those it lacks are switched off first. The other
    // unit's texture coordinate array is left as it was.
    c.edgeFlag.enabled = false;
    c.index.enabled = false;
    c.texCoord[c.clientActive].enabled = false;
    c.normal.enabled = false;
    switch (format) {
        case GL_V3F:
            c.color.enabled = false;
            // A stride of 0 is replaced by the size of one element of the format: 3 floats are 12
            // bytes.
            c.vertex = {true, 3, GL_FLOAT, stride ? stride : 12, base};
            return;
        case GL_C4UB_V3F:
            // Four colour bytes and then three floats make 16 bytes per element, so the position
            // starts 4 bytes in.
            c.color = {true, 4, GL_UNSIGNED_BYTE, stride ? stride : 16, base};
            c.vertex = {true, 3, GL_FLOAT, stride ? stride : 16, base + 4};
            return;
        case GL_C3F_V3F:
            // Three floats of colour and three of position make 24 bytes, and the position starts
            // at byte 12.
            c.color = {true, 3, GL_FLOAT, stride ? stride : 24, base};
            c.vertex = {true, 3, GL_FLOAT, stride ? stride : 24, base + 12};
            return;
        case GL_N3F_V3F:
            c.color.enabled = false;
            c.normal = {true, 3, GL_FLOAT, stride ? stride : 24, base};
            c.vertex = {true, 3, GL_FLOAT, stride ? stride : 24, base + 12};
            return;
        default:
            setError(GL_INVALID_ENUM);
    }
}

namespace {

// Array element i as a vertex. Four-component positions are homogeneous: divided by w here
// (the callers that send them cut off what lies behind the eye, so w > 0).
void arrayVertex(const ClientState& c, std::size_t i, Vertex& v) {
    // x and y are always there, as glVertexPointer demands at least two components; z is 0 when
    // there is no third.
    float x = component(c.vertex, i, 0), y = component(c.vertex, i, 1);
    float z = c.vertex.size > 2 ? component(c.vertex, i, 2) : 0.0f;
    if (c.vertex.size == 4) {
        const float w = component(c.vertex, i, 3);
        // (2, 4, 6, 2) becomes (1, 2, 3). Dividing by 1 would change nothing, and with w = 0 the
        // position is taken as it stands. bindDividedArrays has the same rule.
        if (w != 0.0f && w != 1.0f) {
            x /= w;
            y /= w;
            z /= w;
        }
    }
    // Starts from the current attributes and then overwrites those that have an array, so this has
    // to come before the loops below.
    v = currentVertex(x, y, z);
    if (c.normal.enabled && c.normal.pointer) {
        for (int j = 0; j < 3; ++j) v.normal[j] = component(c.normal, i, j);
    }
    if (c.color.enabled && c.color.pointer) {
        for (int j = 0; j < c.color.size; ++j) v.color[j] = component(c.color, i, j);
        // A colour array without alpha is opaque. Otherwise the alpha of the current colour would
        // show through.
        if (c.color.size == 3) v.color[3] = 1.0f;
    }
    for (int unit = 0; unit < 2; ++unit) {
        const ClientArray& t = c.texCoord[unit];
        if (!t.enabled || !t.pointer) continue;
        float* out = unit == 0 ? v.texCoord0 : v.texCoord1;
        out[0] = component(t, i, 0);
        // Just s and t are used; a one-component array gets t = 0, and a third or fourth component
        // is ignored.
        out[1] = t.size > 1 ? component(t, i, 1) : 0.0f;
    }
}

std::size_t componentBytes(GLenum type) { return type == GL_UNSIGNED_BYTE ? 1 : sizeof(float); }

// Draws that the GPU takes straight from the client arrays; flat quads (whose colour is the
// fourth vertex's) and wide or smooth lines are built on the CPU.
bool arraysGoStraight(GLenum mode) {
    const State& s = state();
    switch (mode) {
        case GL_POINTS:
        case GL_TRIANGLES:
        case GL_TRIANGLE_STRIP:
        case GL_TRIANGLE_FAN:
            return true;
        case GL_QUADS:
            // Two triangles have two different last vertices, so a flat quad needs its colour
            // copied before it is drawn, and that cannot be done in the caller's arrays.
            return s.shadeModel != GL_FLAT;
        case GL_LINES:
        case GL_LINE_STRIP:
        case GL_LINE_LOOP:
            return !s.lineSmooth && s.lineWidth == 1.0f;
        default:
            // A mode that is not known goes the CPU way, where draw reports the error.
            return false;
    }
}

// Attributes no array feeds read the current colour, normal and texture coordinates.
void unbindUnused(const bool used[6], const float* const constants[5]) {
    // The line attribute has no client array. It is zero for every draw that does not come from
    // drawLinesAsQuads.
    static const float noLine[4] = {0, 0, 0, 0};
    // Starts at 1 because location 0, the position, comes from an array in each draw that reaches
    // this. constants[0] may therefore be null.
    for (GLuint location = 1; location < 6; ++location) {
        if (used[location]) continue;
        // An attribute left enabled by an earlier draw would go on reading that draw's buffer
        // instead of the constant.
        emscripten_glDisableVertexAttribArray(location);
        emscripten_glVertexAttrib4fv(location, location == 5 ? noLine : constants[location]);
    }
}

// Homogeneous positions are divided by w here, as the CPU path does, so that both draw the
// same pixels. The other enabled arrays go beside them in one interleaved array, each element
// in its own format: the frame sends only the bytes the draw reads, not the divided positions
// and then the whole span of an interleaved source as well.
void bindDividedArrays(std::size_t base, std::size_t count, bool used[6]) {
    State& s = state();
    const ClientState& c = s.client;
    struct Packed {
        GLuint location;
        const ClientArray* array;
        std::size_t offset, element, stride;
    };
    // Four places for the four pack calls below; the position is handled apart from them and
    // always comes first.
    Packed packed[4];
    int n = 0;
    // Starts behind the divided x, y and z and grows with each array that is packed, so it is
    // final only after the last pack call.
    std::size_t stride = 3 * sizeof(float);
    const auto pack = [&](GLuint location, const ClientArray& a) {
        if (!a.enabled || !a.pointer) return;
        const std::size_t element = static_cast<std::size_t>(a.size) * componentBytes(a.type);
        packed[n++] = {location, &a, stride, element,
                       a.stride ? static_cast<std::size_t>(a.stride) : element};
        // Each element is rounded up to 4 bytes to keep the floats after it aligned. Four colour
        // bytes and two texture coordinates lie at 12 and 16 and give a stride of 24; a three-byte
        // colour takes 4 bytes as well.
        stride += (element + 3) & ~std::size_t{3};
    };
    // The numbers are attribute locations and must agree with those in bindClientArrays and with
    // the order of the members of Vertex.
    pack(1, c.color);
    pack(2, c.normal);
    pack(3, c.texCoord[0]);
    pack(4, c.texCoord[1]);
    s.packedVertices.resize(stride * count);
    unsigned char* out = s.packedVertices.data();
    // Positions are always floats (glVertexPointer takes no other type).
    const std::size_t positionStride =
        c.vertex.stride ? static_cast<std::size_t>(c.vertex.stride) : 4 * sizeof(float);
    const auto* position =
        static_cast<const unsigned char*>(c.vertex.pointer) + base * positionStride;
    for (std::size_t k = 0; k < count; ++k, out += stride, position += positionStride) {
        float p[4];
        // Copied out because the client's memory may be unaligned and must not be changed by the
        // division.
        std::memcpy(p, position, sizeof p);
        const float w = p[3];
        if (w != 0.0f && w != 1.0f) {
            p[0] /= w;
            p[1] /= w;
            p[2] /= w;
        }
        // w is left out; the shader is given three components, already divided.
        std::memcpy(out, p, 3 * sizeof(float));
        for (int i = 0; i < n; ++i) {
            const auto* from = static_cast<const unsigned char*>(packed[i].array->pointer) +
                               (base + k) * packed[i].stride;
            std::memcpy(out + packed[i].offset, from, packed[i].element);
        }
    }
    // Streamed without asking the cache. packedVertices is filled anew for each such draw, so its
    // address says nothing about which arrays the data came from.
    const Placed at = stream(s.vertexRing, s.packedVertices.data(), s.packedVertices.size());
    const auto attribute = [&](GLuint location, GLint size, GLenum type, std::size_t offset) {
        // Tells unbindUnused which locations are fed from the buffer.
        used[location] = true;
        emscripten_glEnableVertexAttribArray(location);
        emscripten_glVertexAttribPointer(
            location, size, type, type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE,
            static_cast<GLsizei>(stride), reinterpret_cast<const void*>(at.offset + offset));
    };
    attribute(0, 3, GL_FLOAT, 0);
    for (int i = 0; i < n; ++i)
        attribute(packed[i].location, packed[i].array->size, packed[i].array->type,
                  packed[i].offset);
}

// Vertices base .. base + count - 1 of the enabled client arrays, in their own formats, bound
// to the shader's attributes; the disabled ones read the current colour, normal and texture
// coordinates. Arrays that share memory (interleaved ones) are uploaded together.
void bindClientArrays(std::size_t base, std::size_t count) {
    State& s = state();
    const ClientState& c = s.client;
    // One array with the exact range of client bytes that this draw reads from it.
    struct Bound {
        GLuint location;
        const ClientArray* array;
        const unsigned char* start;
        const unsigned char* end;
    };
    Bound bound[5];
    int n = 0;
    const auto add = [&](GLuint location, const ClientArray& a, std::size_t first) {
        const std::size_t element = static_cast<std::size_t>(a.size) * componentBytes(a.type);
        const std::size_t stride = a.stride ? static_cast<std::size_t>(a.stride) : element;
        const auto* start = static_cast<const unsigned char*>(a.pointer) + first * stride;
        // The last element counts with its own size and not with the full stride: 3 elements of 4
        // bytes at a stride of 16 end after 36 bytes, not 48. This keeps reads within the caller's
        // array. count must be at least 1.
        bound[n++] = {location, &a, start, start + (count - 1) * stride + element};
    };
    // Constant values by attribute location, for unbindUnused. Normals and texture coordinates are
    // widened to the four floats that glVertexAttrib4fv reads.
    const float* constants[5] = {nullptr, s.color, nullptr, nullptr, nullptr};
    float normal[4] = {s.normal[0], s.normal[1], s.normal[2], 0.0f};
    float texCoords[2][4] = {{s.texCoord[0][0], s.texCoord[0][1], 0.0f, 1.0f},
                             {s.texCoord[1][0], s.texCoord[1][1], 0.0f, 1.0f}};
    constants[2] = normal;
    constants[3] = texCoords[0];
    constants[4] = texCoords[1];
    bool used[6] = {};
    // Homogeneous positions have to be divided first, which takes a packed copy, so the direct way
    // below is left.
    if (c.vertex.size == 4) {
        bindDividedArrays(base, count, used);
        unbindUnused(used, constants);
        return;
    }
    add(0, c.vertex, base);
    if (c.color.enabled && c.color.pointer) add(1, c.color, base);
    if (c.normal.enabled && c.normal.pointer) add(2, c.normal, base);
    for (int unit = 0; unit < 2; ++unit) {
        if (c.texCoord[unit].enabled && c.texCoord[unit].pointer)
            add(3 + unit, c.texCoord[unit], base);
    }
    // Overlapping ranges become one upload, from a 4-byte boundary so that float attributes
    // keep their alignment.
    std::sort(bound, bound + n, [](const Bound& a, const Bound& b) { return a.start < b.start; });
    // Each turn uploads one region and binds the arrays in it; the inner loop moves i on to the
    // first array outside. Ten elements of 4 colour bytes and 3 floats from address 1000 give the
    // ranges 1000 to 1148 and 1004 to 1160, which become one upload of 160 bytes.
    for (int i = 0; i < n;) {
        const auto* regionStart = reinterpret_cast<const unsigned char*>(
            reinterpret_cast<std::uintptr_t>(bound[i].start) & ~std::uintptr_t{3});
        const unsigned char* regionEnd = bound[i].end;
        // The ranges are sorted by their start, so comparing with the furthest end so far is
        // enough. Ranges that merely touch stay separate.
        int j = i + 1;
        while (j < n && bound[j].start < regionEnd) regionEnd = std::max(regionEnd, bound[j++].end);
        // The cache is keyed by the start of the region, so drawing the same vertices again finds
        // the earlier upload.
        const Placed at = place(s.vertexRing, s.cachedVertices, regionStart,
                                static_cast<std::size_t>(regionEnd - regionStart));
        // place has left the region's buffer bound, and each pointer set here takes that buffer.
        for (; i < j; ++i) {
            const ClientArray& a = *bound[i].array;
            const std::size_t element = static_cast<std::size_t>(a.size) * componentBytes(a.type);
            const GLuint location = bound[i].location;
            used[location] = true;
            emscripten_glEnableVertexAttribArray(location);
            // The stride stays the client's, since the region was copied with its gaps. Bytes are
            // normalised to 0..1, as component does on the CPU.
            emscripten_glVertexAttribPointer(
                location, a.size, a.type, a.type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE,
                a.stride ? a.stride : static_cast<GLsizei>(element),
                reinterpret_cast<const void*>(
                    at.offset + static_cast<std::size_t>(bound[i].start - regionStart)));
        }
    }
    unbindUnused(used, constants);
}

// The GPU draws vertices base .. base + count - 1 of the client arrays; indices (already
// rebased to base) or none.
void drawClientArrays(GLenum mode, std::size_t base, std::size_t count, const void* indices,
                      GLenum indexType, std::size_t indexCount) {
    State& s = state();
    if (s.program == 0) return;
    emscripten_glUseProgram(s.program);
    emscripten_glBindVertexArray(s.vertexArray);
    // Needs the vertex array bound just above, as it sets attribute pointers, and a count of at
    // least 1, which both callers make sure of.
    bindClientArrays(base, count);
    uploadUniforms(false);
    // Indices are placed after the vertex array is bound, because binding the index buffer changes
    // that vertex array. Quads do not come this way: glDrawElements keeps them out.
    if (indices) {
        const Placed at = place(s.indexRing, s.cachedIndices, indices,
                                indexCount * (indexType == GL_UNSIGNED_SHORT ? 2
                                              : indexType == GL_UNSIGNED_INT ? 4
                                                                             : 1));
        emscripten_glDrawElements(mode, static_cast<GLsizei>(indexCount), indexType,
                                  reinterpret_cast<const void*>(at.offset));
    } else if (mode == GL_QUADS) {
        const std::size_t quads = count / 4;
        // Fewer than four vertices make no quad. Any beyond the last full quad are ignored by the
        // division above.
        if (quads == 0) return;
        ensureQuadIndices(quads);
        emscripten_glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT,
                                  nullptr);
    } else {
        emscripten_glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    }
}

// Templates need C++ linkage within the extern "C" part.
extern "C++" {

template <typename Index>
void indexRange(const Index* indices, std::size_t count, std::size_t& low, std::size_t& high) {
    // Needs at least one index; glDrawElements has returned before this when count is 0.
    Index lo = indices[0], hi = indices[0];
    for (std::size_t k = 1; k < count; ++k) {
        lo = std::min(lo, indices[k]);
        hi = std::max(hi, indices[k]);
    }
    low = lo;
    high = hi;
}

template <typename Index>
const void* rebase(const Index* indices, std::size_t count, std::size_t base) {
    // Without a shift the caller's own array is passed on. It keeps its address, so a large index
    // array that does not change is found in the cache.
    if (base == 0) return indices;
    std::vector<unsigned char>& out = state().rebasedIndices;
    out.resize(count * sizeof(Index));
    auto* to = reinterpret_cast<Index*>(out.data());
    // Indices 1000, 1001, 1002 with base 1000 become 0, 1, 2, matching vertices uploaded from base
    // on. base is the smallest index, so nothing goes below zero and the type stays wide enough.
    // The result lasts until the next call of rebase.
    for (std::size_t k = 0; k < count; ++k) to[k] = static_cast<Index>(indices[k] - base);
    return out.data();
}

}  // extern "C++"

}  // namespace

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    State& s = state();
    if (first < 0 || count < 0) {
        setError(GL_INVALID_VALUE);
        return;
    }
    const ClientState& c = s.client;
    // Without positions there is nothing to draw, which is not an error.
    if (!c.vertex.enabled || !c.vertex.pointer || count == 0) return;
    if (arraysGoStraight(mode)) {
        drawClientArrays(mode, static_cast<std::size_t>(first), static_cast<std::size_t>(count),
                         nullptr, 0, 0);
        return;
    }
    // Each element becomes a vertex of the layer's own. submit may then change colours in scratch
    // without touching the caller's arrays.
    s.scratch.resize(static_cast<std::size_t>(count));
    for (GLsizei k = 0; k < count; ++k) {
        arrayVertex(c, static_cast<std::size_t>(first) + static_cast<std::size_t>(k),
                    s.scratch[static_cast<std::size_t>(k)]);
    }
    draw(mode, s.scratch.data(), s.scratch.size());
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    State& s = state();
    if (count < 0) {
        setError(GL_INVALID_VALUE);
        return;
    }
    if (type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT && type != GL_UNSIGNED_BYTE) {
        setError(GL_INVALID_ENUM);
        return;
    }
    const ClientState& c = s.client;
    if (!c.vertex.enabled || !c.vertex.pointer || !indices || count == 0) return;
    // Quads are left out even when smooth: their indices would have to be rewritten as triangles.
    // Below, each index is turned into a vertex instead, and the shared quad indices do the rest.
    if (arraysGoStraight(mode) && mode != GL_QUADS) {
        const auto n = static_cast<std::size_t>(count);
        // Only the vertices between the smallest and the largest index are uploaded: indices from
        // 100 to 150 send 51 vertices, however long the arrays are.
        std::size_t low = 0, high = 0;
        const void* rebased = nullptr;
        if (type == GL_UNSIGNED_SHORT) {
            indexRange(static_cast<const GLushort*>(indices), n, low, high);
            rebased = rebase(static_cast<const GLushort*>(indices), n, low);
        } else if (type == GL_UNSIGNED_INT) {
            indexRange(static_cast<const GLuint*>(indices), n, low, high);
            rebased = rebase(static_cast<const GLuint*>(indices), n, low);
        } else {
            indexRange(static_cast<const GLubyte*>(indices), n, low, high);
            rebased = rebase(static_cast<const GLubyte*>(indices), n, low);
        }
        // low goes along as the first vertex, to match the indices that rebase has shifted by it.
        drawClientArrays(mode, low, high - low + 1, rebased, type, n);
        return;
    }
    s.scratch.resize(static_cast<std::size_t>(count));
    // A vertex used by several indices is made once for each of them, so scratch is in drawing
    // order and needs no indices.
    for (GLsizei k = 0; k < count; ++k) {
        std::size_t i = 0;
        if (type == GL_UNSIGNED_SHORT) {
            i = static_cast<const GLushort*>(indices)[k];
        } else if (type == GL_UNSIGNED_INT) {
            i = static_cast<const GLuint*>(indices)[k];
        } else {
            i = static_cast<const GLubyte*>(indices)[k];
        }
        arrayVertex(c, i, s.scratch[static_cast<std::size_t>(k)]);
    }
    draw(mode, s.scratch.data(), s.scratch.size());
}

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

// The face is ignored, so front and back share one material. Values are stored unchanged and take
// effect at the next lit draw.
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

void glGenTextures(GLsizei n, GLuint* textures) {
    emscripten_glGenTextures(n, textures);
    // Registers the names with OpenGL's starting parameters, so that boundTexture finds a record
    // as soon as one of them is bound.
    for (GLsizei i = 0; i < n; ++i) state().textures[textures[i]] = TextureInfo{};
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    State& s = state();
    for (GLsizei i = 0; i < n; ++i) {
        s.textures.erase(textures[i]);
        for (TextureUnit& unit : s.units) {
            // A unit that still had the texture falls back to 0, as WebGL does by itself, so a
            // later texture that gets the same name is not taken as bound.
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
    // Makes a record for a name that has not been seen yet, 0 included, and leaves the parameters
    // of a known texture alone.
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
    // complete() and the border blending need the size of the base level, so other levels do not
    // change it.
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
            // The mode is recorded as asked, because uploadUniforms has to tell GL_CLAMP from
            // GL_CLAMP_TO_EDGE after WebGL has been given the latter for both.
            if (info) info->wrap[pname == GL_TEXTURE_WRAP_S ? 0 : 1] = static_cast<GLenum>(param);
            // GL_CLAMP's border is blended in by the fragment shader.
            emscripten_glTexParameteri(GL_TEXTURE_2D, pname,
                                       param == GL_CLAMP ? GL_CLAMP_TO_EDGE : param);
            return;
        case GL_TEXTURE_MIN_FILTER:
            // Recorded because complete() decides by this filter whether the unit is drawn at all.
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
        // WebGL 2 has no border colour, so it is kept for the shader alone, limited to 0..1 as
        // OpenGL does.
        if (TextureInfo* info = boundTexture()) {
            for (int i = 0; i < 4; ++i) info->border[i] = std::clamp(params[i], 0.0f, 1.0f);
        }
        return;
    }
    // The other parameters have a single value, so the first element is enough.
    glTexParameterf(target, pname, params[0]);
}

void glTexEnvi(GLenum target, GLenum pname, GLint param) {
    if (target != GL_TEXTURE_ENV || pname != GL_TEXTURE_ENV_MODE) {
        setError(GL_INVALID_ENUM);
        return;
    }
    State& s = state();
    // Not checked here; uploadUniforms treats a mode it has no code for as GL_MODULATE.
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

void glTexGeni(GLenum coord, GLenum pname, GLint param) {
    State& s = state();
    // Just S and T can be generated. A refused call leaves the mode as it was, and enabling the
    // generation is a separate step through glEnable.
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
        // A row vector times the matrix: element j sums params over column j of the inverse. With
        // a model-view that moves by 5 along x, the plane (1, 0, 0, 0) becomes (1, 0, 0, -5), so a
        // point at eye x = 7 gives 2, its x before the move.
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

void glActiveTextureARB(GLenum texture) {
    const int unit = unitIndex(texture);
    if (unit < 0) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // The layer and WebGL must name the same unit, because glBindTexture and glTexParameteri use
    // the one here for their records and the one in WebGL for the texture itself.
    state().activeUnit = unit;
    emscripten_glActiveTexture(texture);
}

void glClientActiveTextureARB(GLenum texture) {
    const int unit = unitIndex(texture);
    if (unit < 0) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // No WebGL call is needed: this just selects which texture coordinate array the client calls
    // mean.
    state().client.clientActive = unit;
}

// GLU, as Mesa's GLU computes it: float vectors for the look-at, doubles for the perspective.

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    // Half the angle, in radians. For fovy = 90 the cotangent is 1, so m[5] is 1, and with an
    // aspect of 2 m[0] is 0.5.
    const double radians = fovy / 2 * 3.14159265358979323846 / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    // Each of these would be a divisor below, so the call returns and the current matrix stays as
    // it was.
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    // The same depth mapping as in glFrustum, near to -1 and far to 1, with -z put into w by
    // m[11].
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1;
    m[14] = -2 * zNear * zFar / deltaZ;
    m[15] = 0;
    glMultMatrixd(m);
}

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
               GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    const auto normalize = [](float v[3]) {
        const float r = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        // A zero vector is left as it is. When the up vector is parallel to the view, side is zero
        // and the matrix flattens the scene, but no NaN arises here.
        if (r == 0.0f) return;
        v[0] /= r;
        v[1] /= r;
        v[2] /= r;
    };
    const auto cross = [](const float a[3], const float b[3], float out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    float forward[3] = {static_cast<float>(centerX - eyeX), static_cast<float>(centerY - eyeY),
                        static_cast<float>(centerZ - eyeZ)};
    float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
    float side[3];
    normalize(forward);
    cross(forward, up, side);
    normalize(side);
    // The given up need not be at a right angle to the view, so it is computed again from the
    // other two. Both have length 1 and are perpendicular, so the result needs no normalising.
    cross(side, forward, up);
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // side, up and the negated forward are the rows of the rotation, hence the steps of 4 in a
    // column-major array. forward is negated because the eye looks along -z.
    m[0] = side[0];
    m[4] = side[1];
    m[8] = side[2];
    m[1] = up[0];
    m[5] = up[1];
    m[9] = up[2];
    m[2] = -forward[0];
    m[6] = -forward[1];
    m[10] = -forward[2];
    glMultMatrixf(m);
    // Multiplied after the rotation, so it acts on vertices first and moves the eye to the origin
    // before turning. For an eye at (0, 0, 5) looking at the origin with y up, the rotation is the
    // identity and the scene moves by -5 along z.
    glTranslated(-eyeX, -eyeY, -eyeZ);
}

void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    // With near -1 and far 1 the depth is simply negated, so vertices at z = 0 lie in the middle
    // of the range.
    glOrtho(left, right, bottom, top, -1, 1);
}

}  // extern "C"
