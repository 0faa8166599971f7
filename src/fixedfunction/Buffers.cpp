// The GPU buffers the layer draws from: rings that stream what changes from draw to draw,
// buffers of their own for large client arrays that do not change, and the quads' indices.
#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "fixedfunction/FixedFunction.h"
#include "fixedfunction/State.h"
#include "fixedfunction/WebGl2.h"

namespace quorvane::fixedfunction {

namespace {

constexpr std::size_t ringBufferBytes = std::size_t{4} << 20;
// Arrays from this size on are compared with what was drawn last time before uploading.
constexpr std::size_t cachedMinBytes = std::size_t{16} << 10;
// An array that changed this often is streamed from then on.
constexpr int streamedAfterChanges = 2;

}  // namespace

Placed stream(Ring& ring, const void* data, std::size_t bytes) {
    State& s = state();
    if (ring.used + bytes > ring.sizes[ring.current]) {
        ring.current = (ring.current + 1) % Ring::count;
        ring.used = 0;
    }
    GLuint& buffer = ring.buffers[ring.current];
    if (buffer == 0) emscripten_glGenBuffers(1, &buffer);
    emscripten_glBindBuffer(ring.target, buffer);
    std::size_t& size = ring.sizes[ring.current];
    if (bytes > size) {
        size = std::max(ringBufferBytes, bytes + bytes / 2);
        emscripten_glBufferData(ring.target, static_cast<GLsizeiptr>(size), nullptr,
                                webgl::STREAM_DRAW);
    }
    const std::size_t offset = ring.used;
    emscripten_glBufferSubData(ring.target, static_cast<GLintptr>(offset),
                               static_cast<GLsizeiptr>(bytes), data);
    ring.used = (offset + bytes + 15) & ~std::size_t{15};
    s.uploadedBytes += bytes;
    return {buffer, offset};
}

Placed place(Ring& ring, std::unordered_map<const void*, CachedArray>& cache, const void* data,
             std::size_t bytes) {
    if (bytes < cachedMinBytes) return stream(ring, data, bytes);
    CachedArray& entry = cache[data];
    if (entry.changes >= streamedAfterChanges) return stream(ring, data, bytes);
    if (entry.buffer != 0 && entry.copy.size() >= bytes &&
        std::memcmp(entry.copy.data(), data, bytes) == 0) {
        emscripten_glBindBuffer(ring.target, entry.buffer);
        return {entry.buffer, 0};
    }
    if (entry.buffer == 0) {
        emscripten_glGenBuffers(1, &entry.buffer);
    } else if (++entry.changes >= streamedAfterChanges) {
        emscripten_glDeleteBuffers(1, &entry.buffer);
        entry.buffer = 0;
        entry.copy = {};
        return stream(ring, data, bytes);
    }
    const auto* bytesIn = static_cast<const unsigned char*>(data);
    entry.copy.assign(bytesIn, bytesIn + bytes);
    emscripten_glBindBuffer(ring.target, entry.buffer);
    emscripten_glBufferData(ring.target, static_cast<GLsizeiptr>(bytes), data, webgl::STATIC_DRAW);
    state().uploadedBytes += bytes;
    return {entry.buffer, 0};
}

// Quads are cut into (0,1,2) and (0,2,3), the diagonal Mesa takes, which decides how colours
// and texture coordinates spread over a quad that is not flat.
void ensureQuadIndices(std::size_t quads) {
    State& s = state();
    emscripten_glBindBuffer(webgl::ELEMENT_ARRAY_BUFFER, s.indexBuffer);
    if (quads <= s.indexQuads) return;
    const std::size_t capacity = std::max<std::size_t>(quads, 2 * s.indexQuads);
    std::vector<GLuint> indices(capacity * 6);
    for (std::size_t q = 0; q < capacity; ++q) {
        const auto b = static_cast<GLuint>(q * 4);
        const GLuint quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        std::memcpy(&indices[q * 6], quad, sizeof quad);
    }
    emscripten_glBufferData(webgl::ELEMENT_ARRAY_BUFFER,
                            static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                            indices.data(), webgl::STATIC_DRAW);
    s.indexQuads = capacity;
}

void createBuffers() {
    State& s = state();
    // The rings' buffers are made now, at their size, with nothing bound to the layer's vertex
    // array yet: made by the first frames that stream, each cost its frame milliseconds.
    for (Ring* ring : {&s.vertexRing, &s.indexRing}) {
        for (int i = 0; i < Ring::count; ++i) {
            if (ring->buffers[i] == 0) emscripten_glGenBuffers(1, &ring->buffers[i]);
            emscripten_glBindBuffer(ring->target, ring->buffers[i]);
            emscripten_glBufferData(ring->target, static_cast<GLsizeiptr>(ringBufferBytes), nullptr,
                                    webgl::STREAM_DRAW);
            ring->sizes[i] = ringBufferBytes;
        }
    }
    emscripten_glBindBuffer(webgl::ELEMENT_ARRAY_BUFFER, 0);
    emscripten_glGenVertexArrays(1, &s.vertexArray);
    emscripten_glBindVertexArray(s.vertexArray);
    emscripten_glGenBuffers(1, &s.indexBuffer);
    emscripten_glBindBuffer(webgl::ELEMENT_ARRAY_BUFFER, s.indexBuffer);
}

}  // namespace quorvane::fixedfunction

using namespace quorvane::fixedfunction;

namespace quorvane::web {

void keepClientArray(const void* data, std::size_t bytes) {
    State& s = state();
    if (data && bytes >= cachedMinBytes) place(s.vertexRing, s.cachedVertices, data, bytes);
}

void releaseCachedArrays() {
    State& s = state();
    for (auto* cache : {&s.cachedVertices, &s.cachedIndices}) {
        for (auto& entry : *cache) {
            if (entry.second.buffer != 0) emscripten_glDeleteBuffers(1, &entry.second.buffer);
        }
        cache->clear();
    }
}

std::size_t takeUploadedBytes() {
    State& s = state();
    const std::size_t bytes = s.uploadedBytes;
    s.uploadedBytes = 0;
    return bytes;
}

}  // namespace quorvane::web
