// Client arrays: their pointers, formats and enables, the client attribute stack, and the
// draws from them. Most draws go to the GPU as the arrays are, in their own formats; the
// rest are gathered into the layer's own vertices first (Drawing.cpp).
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fixedfunction/State.h"
#include "fixedfunction/WebGl2.h"

namespace quorvane::fixedfunction {

namespace {

// Reads component i of element index from client memory as a float. Unsigned bytes are scaled from
// 0..255 to 0..1, so 51 gives 0.2. Nothing here checks i against the array's size or the pointer
// for null; callers do that first.
float component(const ClientArray& a, std::size_t index, int i) {
    const std::size_t elementSize =
        static_cast<std::size_t>(a.size) * (a.type == GL_UNSIGNED_BYTE ? 1 : sizeof(float));
    // A stride of 0 means tightly packed: three floats per element make the step 12 bytes, so
    // element 2 starts at byte 24.
    const std::size_t stride = a.stride ? static_cast<std::size_t>(a.stride) : elementSize;
    const auto* base = static_cast<const unsigned char*>(a.pointer) + index * stride;
    if (a.type == GL_UNSIGNED_BYTE) return static_cast<float>(base[i]) / 255.0f;
    float f;
    // Copied rather than read through a float pointer, because a client array may start at, or
    // step by, a number of bytes that is not a multiple of four.
    std::memcpy(&f, base + static_cast<std::size_t>(i) * sizeof(float), sizeof f);
    return f;
}

// Array element i as a vertex. Four-component positions are homogeneous: divided by w here
// (the callers that send them cut off what lies behind the eye, so w > 0).
void arrayVertex(const ClientState& c, std::size_t i, Vertex& v) {
    float x = component(c.vertex, i, 0), y = component(c.vertex, i, 1);
    // Two-component positions lie in the plane z = 0.
    float z = c.vertex.size > 2 ? component(c.vertex, i, 2) : 0.0f;
    if (c.vertex.size == 4) {
        const float w = component(c.vertex, i, 3);
        // A w of 1 needs no division, and a w of 0 leaves the position undivided instead of
        // producing infinities. bindDividedArrays makes the same test, so both paths place a
        // vertex alike.
        if (w != 0.0f && w != 1.0f) {
            x /= w;
            y /= w;
            z /= w;
        }
    }
    // This has to come before the array reads: it fills the whole vertex, and the enabled arrays
    // then overwrite their own attributes. An array that is disabled or has a null pointer leaves
    // what currentVertex supplied.
    v = currentVertex(x, y, z);
    if (c.normal.enabled && c.normal.pointer) {
        for (int j = 0; j < 3; ++j) v.normal[j] = component(c.normal, i, j);
    }
    if (c.color.enabled && c.color.pointer) {
        for (int j = 0; j < c.color.size; ++j) v.color[j] = component(c.color, i, j);
        // A three-component colour array is opaque; without this the alpha left by currentVertex
        // would show through.
        if (c.color.size == 3) v.color[3] = 1.0f;
    }
    for (int unit = 0; unit < 2; ++unit) {
        const ClientArray& t = c.texCoord[unit];
        if (!t.enabled || !t.pointer) continue;
        float* out = unit == 0 ? v.texCoord0 : v.texCoord1;
        out[0] = component(t, i, 0);
        // A one-component array gets 0 as its second coordinate. Third and fourth components are
        // not carried into the gathered vertex.
        out[1] = t.size > 1 ? component(t, i, 1) : 0.0f;
    }
}

// Treating whatever is not an unsigned byte as a float is enough, since the pointer functions
// below store no other types.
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
            // Quads that pass here still need triangle indices, which drawClientArrays takes from
            // ensureQuadIndices. glDrawElements turns quads away even when this returns true.
            return s.shadeModel != GL_FLAT;
        case GL_LINES:
        case GL_LINE_STRIP:
        case GL_LINE_LOOP:
            return !s.lineSmooth && s.lineWidth == 1.0f;
        default:
            // Modes not listed, such as GL_POLYGON and GL_QUAD_STRIP, have no WebGL counterpart
            // and go through the gathered vertices.
            return false;
    }
}

// Attributes no array feeds read the current colour, normal and texture coordinates.
void unbindUnused(const bool used[6], const float* const constants[5]) {
    static const float noLine[4] = {0, 0, 0, 0};
    // Location 0 is left out because the position is always fed by an array. Location 5 is never
    // fed by one here and lies past the end of constants, so it takes the zeros of noLine.
    for (GLuint location = 1; location < 6; ++location) {
        if (used[location]) continue;
        // The vertex array object remembers enabled attributes from draw to draw, so one that an
        // earlier draw fed must be switched off before its constant value takes effect.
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
    // One source array and its place in the interleaved copy: offset is where it sits in an output
    // vertex, element the bytes copied per vertex, stride the step between elements in client
    // memory.
    struct Packed {
        GLuint location;
        const ClientArray* array;
        std::size_t offset, element, stride;
    };
    Packed packed[4];
    int n = 0;
    // Starts at 12 bytes for the divided x, y and z and grows with each packed array; it is the
    // output vertex size only after the last call to pack.
    std::size_t stride = 3 * sizeof(float);
    const auto pack = [&](GLuint location, const ClientArray& a) {
        if (!a.enabled || !a.pointer) return;
        const std::size_t element = static_cast<std::size_t>(a.size) * componentBytes(a.type);
        packed[n++] = {location, &a, stride, element,
                       a.stride ? static_cast<std::size_t>(a.stride) : element};
        // Rounding up to 4 bytes keeps the float attributes that follow aligned, as WebGL
        // requires. With a four-byte colour and two-float coordinates on unit 0, the colour sits
        // at 12, the coordinates at 16, and a vertex takes 24 bytes.
        stride += (element + 3) & ~std::size_t{3};
    };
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
        std::memcpy(p, position, sizeof p);
        const float w = p[3];
        if (w != 0.0f && w != 1.0f) {
            p[0] /= w;
            p[1] /= w;
            p[2] /= w;
        }
        std::memcpy(out, p, 3 * sizeof(float));
        for (int i = 0; i < n; ++i) {
            // Sources are read from element base on, while the output starts at vertex 0. That is
            // why the draw calls start at 0 and indices must already be rebased.
            const auto* from = static_cast<const unsigned char*>(packed[i].array->pointer) +
                               (base + k) * packed[i].stride;
            std::memcpy(out + packed[i].offset, from, packed[i].element);
        }
    }
    // Streamed rather than sent through place, whose cache goes by source address: this scratch
    // memory is refilled with other vertices from draw to draw. stream also leaves its buffer
    // bound, which the attribute pointers set below depend on.
    const Placed at = stream(s.vertexRing, s.packedVertices.data(), s.packedVertices.size());
    const auto attribute = [&](GLuint location, GLint size, GLenum type, std::size_t offset) {
        // Marking the location keeps unbindUnused from disabling it again afterwards.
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
    struct Bound {
        GLuint location;
        const ClientArray* array;
        const unsigned char* start;
        const unsigned char* end;
    };
    // Room for the position, colour, normal and two sets of texture coordinates.
    Bound bound[5];
    int n = 0;
    const auto add = [&](GLuint location, const ClientArray& a, std::size_t first) {
        const std::size_t element = static_cast<std::size_t>(a.size) * componentBytes(a.type);
        const std::size_t stride = a.stride ? static_cast<std::size_t>(a.stride) : element;
        const auto* start = static_cast<const unsigned char*>(a.pointer) + first * stride;
        // The range ends with the last element's own bytes, not a full stride, so nothing past the
        // client's data is read: 3 elements of 12 bytes at stride 24 span 60 bytes, not 72. count
        // must be at least 1, or count - 1 would wrap; the draw functions return early on 0.
        bound[n++] = {location, &a, start, start + (count - 1) * stride + element};
    };
    const float* constants[5] = {nullptr, s.color, nullptr, nullptr, nullptr};
    float normal[4] = {s.normal[0], s.normal[1], s.normal[2], 0.0f};
    // Coordinates no array feeds are completed with 0 and 1 as their third and fourth components.
    float texCoords[2][4] = {{s.texCoord[0][0], s.texCoord[0][1], 0.0f, 1.0f},
                             {s.texCoord[1][0], s.texCoord[1][1], 0.0f, 1.0f}};
    constants[2] = normal;
    constants[3] = texCoords[0];
    constants[4] = texCoords[1];
    bool used[6] = {};
    // The divided copy carries the other enabled arrays too, so nothing is left to bind but the
    // constants.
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
    // There is no increment here: the inner loop over the region moves i on to j, the first array
    // outside it.
    for (int i = 0; i < n;) {
        const auto* regionStart = reinterpret_cast<const unsigned char*>(
            reinterpret_cast<std::uintptr_t>(bound[i].start) & ~std::uintptr_t{3});
        const unsigned char* regionEnd = bound[i].end;
        // The arrays are sorted by start, so one pass finds each chain of overlaps. Ten vertices
        // at stride 16, with colours at byte 0 and positions at byte 4, give the ranges 0..148 and
        // 4..160, which merge into one upload of 160 bytes. Ranges that merely touch stay apart.
        int j = i + 1;
        while (j < n && bound[j].start < regionEnd) regionEnd = std::max(regionEnd, bound[j++].end);
        // place may answer with a cached buffer or a spot in the ring. Either way the buffer is
        // left bound, and the pointers below add at.offset to each array's distance from the
        // region's start.
        const Placed at = place(s.vertexRing, s.cachedVertices, regionStart,
                                static_cast<std::size_t>(regionEnd - regionStart));
        for (; i < j; ++i) {
            const ClientArray& a = *bound[i].array;
            const std::size_t element = static_cast<std::size_t>(a.size) * componentBytes(a.type);
            const GLuint location = bound[i].location;
            used[location] = true;
            emscripten_glEnableVertexAttribArray(location);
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
    // Bound before anything else is set up, because attribute pointers and the element buffer
    // binding are recorded in the vertex array that is current.
    emscripten_glBindVertexArray(s.vertexArray);
    bindClientArrays(base, count);
    uploadUniforms(false);
    if (indices) {
        // The byte length follows from the index type: 2 for shorts, 4 for ints, 1 for bytes.
        // place leaves the index buffer bound, so the draw needs just the offset within it.
        const Placed at = place(s.indexRing, s.cachedIndices, indices,
                                indexCount * (indexType == GL_UNSIGNED_SHORT ? 2
                                              : indexType == GL_UNSIGNED_INT ? 4
                                                                             : 1));
        emscripten_glDrawElements(mode, static_cast<GLsizei>(indexCount), indexType,
                                  reinterpret_cast<const void*>(at.offset));
    } else if (mode == GL_QUADS) {
        // Left-over vertices that do not complete a quad are dropped: 10 vertices draw 2 quads.
        const std::size_t quads = count / 4;
        if (quads == 0) return;
        // Also rebinds the quad index buffer, which an earlier indexed draw may have replaced in
        // this vertex array.
        ensureQuadIndices(quads);
        emscripten_glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT,
                                  nullptr);
    } else {
        emscripten_glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    }
}

// Finds the smallest and largest index, so that a draw uploads just the vertices between them. It
// reads indices[0] unconditionally, so count must be at least 1.
template <typename Index>
void indexRange(const Index* indices, std::size_t count, std::size_t& low, std::size_t& high) {
    Index lo = indices[0], hi = indices[0];
    for (std::size_t k = 1; k < count; ++k) {
        lo = std::min(lo, indices[k]);
        hi = std::max(hi, indices[k]);
    }
    low = lo;
    high = hi;
}

// Shifts the indices to count from base: 7, 5, 9 with base 5 become 2, 0, 4. base must not exceed
// the smallest index, or the subtraction would wrap. With base 0 the caller's own pointer comes
// back; otherwise the result lives in shared scratch memory that the next rebase overwrites.
template <typename Index>
const void* rebase(const Index* indices, std::size_t count, std::size_t base) {
    if (base == 0) return indices;
    std::vector<unsigned char>& out = state().rebasedIndices;
    out.resize(count * sizeof(Index));
    auto* to = reinterpret_cast<Index*>(out.data());
    for (std::size_t k = 0; k < count; ++k) to[k] = static_cast<Index>(indices[k] - base);
    return out.data();
}

}  // namespace

}  // namespace quorvane::fixedfunction

using namespace quorvane::fixedfunction;

extern "C" {

// Texture coordinates are enabled for the unit last chosen with glClientActiveTextureARB. The
// index and edge flag enables are recorded, but the draws below do not read them.
void glEnableClientState(GLenum array) {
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

// Clears just the enable; the pointer and format stay, so enabling the array again resumes with
// them.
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
    // Copies the whole client state, the active texture unit included, whatever the mask says.
    // Array contents are not copied, only the pointers to them.
    s.clientStack.push_back(s.client);
}

void glPopClientAttrib(void) {
    State& s = state();
    if (s.clientStack.empty()) {
        // With nothing pushed, the current arrays stay as they are.
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    s.client = s.clientStack.back();
    s.clientStack.pop_back();
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    if (size < 2 || size > 4 || type != GL_FLOAT || stride < 0) {
        // When both a number and the type are wrong, GL_INVALID_VALUE wins. A rejected call keeps
        // the previous pointer and format.
        setError(size < 2 || size > 4 || stride < 0 ? GL_INVALID_VALUE : GL_INVALID_ENUM);
        return;
    }
    // The whole record is replaced, so the enable flag has to be carried over: setting a pointer
    // neither enables nor disables its array.
    state().client.vertex = {state().client.vertex.enabled, size, type, stride, pointer};
}

void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
    if (type != GL_FLOAT || stride < 0) {
        setError(stride < 0 ? GL_INVALID_VALUE : GL_INVALID_ENUM);
        return;
    }
    // Normals have no size argument; 3 is stored so that the shared code can work out their
    // element size.
    state().client.normal = {state().client.normal.enabled, 3, type, stride, pointer};
}

void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    // The one pointer function that also takes unsigned bytes, which both drawing paths scale to
    // 0..1.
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
    // Changes the active client unit alone; the other unit keeps its pointer.
    c.texCoord[c.clientActive] = {c.texCoord[c.clientActive].enabled, size, type, stride, pointer};
}

void glInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer) {
    ClientState& c = state().client;
    const auto* base = static_cast<const unsigned char*>(pointer);
    c.edgeFlag.enabled = false;
    c.index.enabled = false;
    // Just the active unit's coordinates are switched off; an array enabled on the other unit
    // still takes part in draws.
    c.texCoord[c.clientActive].enabled = false;
    c.normal.enabled = false;
    switch (format) {
        case GL_V3F:
            c.color.enabled = false;
            c.vertex = {true, 3, GL_FLOAT, stride ? stride : 12, base};
            return;
        case GL_C4UB_V3F:
            // A stride of 0 is replaced by the size of the whole vertex, here 4 colour bytes and
            // 12 position bytes. Stored as 0 it would later be read as the size of a single
            // attribute, and the elements would be read from the wrong places.
            c.color = {true, 4, GL_UNSIGNED_BYTE, stride ? stride : 16, base};
            c.vertex = {true, 3, GL_FLOAT, stride ? stride : 16, base + 4};
            return;
        case GL_C3F_V3F:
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

void glClientActiveTextureARB(GLenum texture) {
    const int unit = unitIndex(texture);
    if (unit < 0) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // Affects later texture coordinate pointers and enables, not the draws, which go through both
    // units.
    state().client.clientActive = unit;
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    State& s = state();
    if (first < 0 || count < 0) {
        setError(GL_INVALID_VALUE);
        return;
    }
    const ClientState& c = s.client;
    // Returning on a count of 0 also keeps the count - 1 in bindClientArrays from wrapping.
    if (!c.vertex.enabled || !c.vertex.pointer || count == 0) return;
    if (arraysGoStraight(mode)) {
        drawClientArrays(mode, static_cast<std::size_t>(first), static_cast<std::size_t>(count),
                         nullptr, 0, 0);
        return;
    }
    // The remaining modes are gathered: each element becomes a full vertex in scratch memory,
    // which draw then takes.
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
    // Indexed quads are gathered instead, because drawClientArrays hands mode to the GPU unchanged
    // when it has indices, and WebGL has no quads.
    if (arraysGoStraight(mode) && mode != GL_QUADS) {
        const auto n = static_cast<std::size_t>(count);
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
        // Indices 7, 5, 9 give low 5 and high 9, so five vertices from element 5 on are bound and
        // the rebased indices 2, 0, 4 pick among them.
        drawClientArrays(mode, low, high - low + 1, rebased, type, n);
        return;
    }
    // One vertex is built per index, in index order, so an element named twice is written twice
    // and draw needs no indices.
    s.scratch.resize(static_cast<std::size_t>(count));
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

}  // extern "C"
