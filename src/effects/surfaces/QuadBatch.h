#pragma once

#include <cstdint>
#include <vector>

namespace quorvane {

// The quads of one surface pass, ready to draw: a normal and a position (six floats) per
// corner. Natively the four corners of every quad in emission order, drawn as one GL_QUADS
// array. The page draws them indexed: each corner once, and the triangles (a, b, c) and
// (a, c, d) of every quad by index, as its GL layer cuts a GL_QUADS array.
struct QuadBatch {
    std::vector<float> vertices;
#if defined(__EMSCRIPTEN__)
    std::vector<std::uint32_t> indices;
#endif
};

}  // namespace quorvane
