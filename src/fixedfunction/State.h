#pragma once

// What the layer's files share, private to src/fixedfunction: the state the GL calls set (one
// State for the one context the page draws into) and the helpers more than one file calls.

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "fixedfunction/WebGl2.h"

namespace quorvane::fixedfunction {

// Column-major like OpenGL: element (row r, column c) is m[c * 4 + r].
struct Matrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// One vertex as the shaders take it; aLine is only used by lines drawn as quads.
struct Vertex {
    float position[3];
    float color[4];
    float normal[3];
    float texCoord0[2];
    float texCoord1[2];
    float line[3];
};
static_assert(sizeof(Vertex) == 17 * sizeof(float));

struct TexGen {
    GLenum mode = GL_EYE_LINEAR;
    bool enabled = false;
    float objectPlane[4] = {0, 0, 0, 0};
    float eyePlane[4] = {0, 0, 0, 0};
};

struct TextureUnit {
    bool enabled = false;
    GLenum envMode = GL_MODULATE;
    float envColor[4] = {0, 0, 0, 0};
    GLuint bound = 0;
    TexGen gen[2];  // S and T
};

struct TextureInfo {
    GLenum wrap[2] = {GL_REPEAT, GL_REPEAT};
    GLenum minFilter = GL_NEAREST_MIPMAP_LINEAR;
    GLenum magFilter = GL_LINEAR;
    float border[4] = {0, 0, 0, 0};
    int width = 0;
    int height = 0;
    // Fixed-function texturing on an incomplete texture is as if the unit were off; we never
    // build mipmaps, so a mipmapped minification filter leaves it incomplete.
    bool complete() const {
        return width > 0 && height > 0 && (minFilter == GL_NEAREST || minFilter == GL_LINEAR);
    }
};

struct ClientArray {
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

struct ClientState {
    ClientArray vertex, normal, color, texCoord[2], index, edgeFlag;
    int clientActive = 0;
};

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
    int current = 0;
    std::size_t used = 0;
};

// A large client array that has not changed since it was last drawn stays in its own buffer;
// one that keeps changing is streamed instead.
struct CachedArray {
    GLuint buffer = 0;
    std::vector<unsigned char> copy;
    int changes = 0;
};

struct State {
    GLenum matrixMode = GL_MODELVIEW;
    std::vector<Matrix> modelView{Matrix{}};
    std::vector<Matrix> projection{Matrix{}};
    std::vector<Matrix> textureMatrix{Matrix{}};

    bool lighting = false, light0 = false, lineSmooth = false, normalize = false;
    bool colorMaterial = false, cullFace = false, blend = false, depthTest = false;
    GLenum shadeModel = GL_SMOOTH;
    float lineWidth = 1.0f;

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
    std::unordered_map<GLuint, TextureInfo> textures;

    ClientState client;
    std::vector<ClientState> clientStack;

    float color[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[2][2] = {{0, 0}, {0, 0}};

    bool inBegin = false;
    GLenum beginMode = GL_POINTS;
    std::vector<Vertex> immediate;

    GLint viewport[4] = {0, 0, 0, 0};
    GLint packAlignment = 4;
    GLenum error = GL_NO_ERROR;

    GLuint program = 0, vertexArray = 0, indexBuffer = 0;
    std::size_t indexQuads = 0;
    Uniforms uniforms{};
    std::vector<Vertex> scratch;
    std::vector<Vertex> lineQuads;
    std::vector<unsigned char> rebasedIndices;
    std::vector<unsigned char> packedVertices;

    Ring vertexRing{webgl::ARRAY_BUFFER};
    Ring indexRing{webgl::ELEMENT_ARRAY_BUFFER};
    std::unordered_map<const void*, CachedArray> cachedVertices;
    std::unordered_map<const void*, CachedArray> cachedIndices;
    std::size_t uploadedBytes = 0;
    // What each uniform location was last set to: a draw sends only the uniforms that changed
    // (there is one program).
    std::unordered_map<GLint, std::array<unsigned char, 64>> uniformValues;
};

State& state();

// Records the first error since glGetError last read one, as OpenGL keeps it.
void setError(GLenum error);

// ---- Matrices.cpp

Matrix multiply(const Matrix& a, const Matrix& b);
// General 4x4 inverse; a singular matrix gives the identity.
Matrix inverse(const Matrix& matrix);
void transform(const Matrix& a, const float in[4], float out[4]);

// ---- Textures.cpp

// 0 or 1 for GL_TEXTURE0 and GL_TEXTURE1, -1 for any other unit.
int unitIndex(GLenum texture);

// ---- Program.cpp

// Sends the state a draw reads to the program, as far as it changed; `line` for lines drawn as
// quads.
void uploadUniforms(bool line);

// ---- Buffers.cpp

// Where uploaded data lies: a buffer and the offset in it.
struct Placed {
    GLuint buffer;
    std::size_t offset;
};

// Data that changes from draw to draw, after what the ring's current buffer already holds.
Placed stream(Ring& ring, const void* data, std::size_t bytes);
// Client data on the GPU: a large array that is the same as last time is not sent again.
Placed place(Ring& ring, std::unordered_map<const void*, CachedArray>& cache, const void* data,
             std::size_t bytes);
// Binds the index buffer that cuts `quads` quads into triangles, grown to hold them.
void ensureQuadIndices(std::size_t quads);
// The rings' buffers, the layer's vertex array and its quad index buffer, bound.
void createBuffers();

// ---- Drawing.cpp

// Draws the layer's own vertices (immediate mode, or client arrays gathered on the CPU).
void draw(GLenum mode, Vertex* vertices, std::size_t count);
// A vertex at that position with the current colour, normal and texture coordinates.
Vertex currentVertex(float x, float y, float z);

}  // namespace quorvane::fixedfunction
