// Immediate mode, and every draw of the layer's own vertices: immediate mode's, and client
// arrays gathered on the CPU where the GPU cannot take them as they are (flat quads, wide or
// antialiased lines, which become quads here).
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "fixedfunction/State.h"
#include "fixedfunction/WebGl2.h"

namespace quorvane::fixedfunction {

namespace {

// Every attribute from the layer's own vertices at that place.
void bindVertexLayout(const Placed& at) {
    static const struct {
        GLint size;
        std::size_t offset;
    } attributes[] = {{3, offsetof(Vertex, position)},  {4, offsetof(Vertex, color)},
                      {3, offsetof(Vertex, normal)},    {2, offsetof(Vertex, texCoord0)},
                      {2, offsetof(Vertex, texCoord1)}, {3, offsetof(Vertex, line)}};
    emscripten_glBindBuffer(webgl::ARRAY_BUFFER, at.buffer);
    for (GLuint i = 0; i < 6; ++i) {
        emscripten_glEnableVertexAttribArray(i);
        emscripten_glVertexAttribPointer(
            i, attributes[i].size, GL_FLOAT, GL_FALSE, sizeof(Vertex),
            reinterpret_cast<const void*>(at.offset + attributes[i].offset));
    }
}

void submit(GLenum mode, Vertex* vertices, std::size_t count, bool line) {
    State& s = state();
    if (count == 0 || s.program == 0) return;
    // A flat quad takes its last vertex's colour; the first triangle's own last vertex is the
    // quad's third, which gets that colour (smooth colours are not used when flat).
    if (mode == GL_QUADS && s.shadeModel == GL_FLAT) {
        for (std::size_t q = 0; q + 3 < count; q += 4)
            std::memcpy(vertices[q + 2].color, vertices[q + 3].color, sizeof vertices[q].color);
    }
    emscripten_glUseProgram(s.program);
    emscripten_glBindVertexArray(s.vertexArray);
    const Placed at = stream(s.vertexRing, vertices, count * sizeof(Vertex));
    bindVertexLayout(at);
    uploadUniforms(line);
    if (mode == GL_QUADS) {
        const std::size_t quads = count / 4;
        ensureQuadIndices(quads);
        emscripten_glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT,
                                  nullptr);
    } else {
        emscripten_glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    }
}

void lerpVertex(const Vertex& a, const Vertex& b, float t, Vertex& out) {
    const float* pa = &a.position[0];
    const float* pb = &b.position[0];
    float* po = &out.position[0];
    for (std::size_t i = 0; i < sizeof(Vertex) / sizeof(float); ++i)
        po[i] = pa[i] + (pb[i] - pa[i]) * t;
}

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
    const Matrix mvp = multiply(s.projection.back(), s.modelView.back());
    const float halfWidth = 0.5f * std::max(s.lineWidth, 1.0f);
    const float across = s.lineSmooth ? halfWidth + 0.5f : halfWidth;
    const float along = s.lineSmooth ? 0.5f : 0.0f;
    const float w = static_cast<float>(std::max(1, s.viewport[2]));
    const float h = static_cast<float>(std::max(1, s.viewport[3]));
    s.lineQuads.clear();
    for (const auto& [ia, ib] : segments) {
        Vertex a = vertices[ia];
        Vertex b = vertices[ib];
        float ca[4], cb[4];
        clipOf(mvp, a, ca);
        clipOf(mvp, b, cb);
        // Cut at the near plane first: sideways offsets need both ends in front of the eye.
        const float da = ca[2] + ca[3];
        const float db = cb[2] + cb[3];
        if (da < 0.0f && db < 0.0f) continue;
        if (da < 0.0f || db < 0.0f) {
            const float t = da / (da - db);
            Vertex cut;
            lerpVertex(a, b, t, cut);
            (da < 0.0f ? a : b) = cut;
            clipOf(mvp, a, ca);
            clipOf(mvp, b, cb);
        }
        if (ca[3] <= 1e-6f || cb[3] <= 1e-6f) continue;
        const float ax = ca[0] / ca[3] * 0.5f * w, ay = ca[1] / ca[3] * 0.5f * h;
        const float bx = cb[0] / cb[3] * 0.5f * w, by = cb[1] / cb[3] * 0.5f * h;
        float dx = bx - ax, dy = by - ay;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 1e-6f) {
            dx /= length;
            dy /= length;
        } else {
            dx = 1.0f;
            dy = 0.0f;
        }
        const float nx = -dy * across, ny = dx * across;
        const float ex = dx * along, ey = dy * along;
        // The last two corners belong to the segment's second end, whose colour flat shading
        // uses.
        const struct {
            const Vertex* end;
            float ox, oy, edge;
        } corners[4] = {{&a, nx - ex, ny - ey, across},
                        {&a, -nx - ex, -ny - ey, -across},
                        {&b, -nx + ex, -ny + ey, -across},
                        {&b, nx + ex, ny + ey, across}};
        for (const auto& c : corners) {
            Vertex v = *c.end;
            v.line[0] = c.ox;
            v.line[1] = c.oy;
            v.line[2] = c.edge;
            s.lineQuads.push_back(v);
        }
    }
    if (s.lineQuads.empty()) return;
    // Lines are never culled.
    if (s.cullFace) emscripten_glDisable(GL_CULL_FACE);
    submit(GL_QUADS, s.lineQuads.data(), s.lineQuads.size(), true);
    if (s.cullFace) emscripten_glEnable(GL_CULL_FACE);
}

}  // namespace

void draw(GLenum mode, Vertex* vertices, std::size_t count) {
    State& s = state();
    switch (mode) {
        case GL_QUADS:
            submit(GL_QUADS, vertices, count - count % 4, false);
            return;
        case GL_LINES:
        case GL_LINE_STRIP:
        case GL_LINE_LOOP: {
            if (!s.lineSmooth && s.lineWidth == 1.0f) {
                submit(mode, vertices, count, false);
                return;
            }
            std::vector<std::pair<std::size_t, std::size_t>> segments;
            if (mode == GL_LINES) {
                for (std::size_t i = 0; i + 1 < count; i += 2) segments.emplace_back(i, i + 1);
            } else {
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
        default:
            setError(GL_INVALID_ENUM);
    }
}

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

}  // namespace quorvane::fixedfunction

using namespace quorvane::fixedfunction;

extern "C" {

void glBegin(GLenum mode) {
    State& s = state();
    if (s.inBegin) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    s.inBegin = true;
    s.beginMode = mode;
    s.immediate.clear();
}

void glEnd(void) {
    State& s = state();
    if (!s.inBegin) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    s.inBegin = false;
    draw(s.beginMode, s.immediate.data(), s.immediate.size());
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    State& s = state();
    if (s.inBegin) s.immediate.push_back(currentVertex(x, y, z));
}
void glVertex2f(GLfloat x, GLfloat y) { glVertex3f(x, y, 0.0f); }
void glVertex3fv(const GLfloat* v) { glVertex3f(v[0], v[1], v[2]); }

}  // extern "C"
