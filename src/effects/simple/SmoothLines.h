#pragma once

#include <cstdint>
#include <vector>

#include "math/Mat4.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

namespace quorvane {

// Antialiased one-pixel lines drawn as triangles, all of a frame in one array draw. Each
// segment becomes a ribbon two pixels wide whose alpha falls linearly from 1 on the line to 0
// at its edges: at every pixel centre that is the area a one-pixel line covers, which is what
// GL_LINE_SMOOTH gives. GL_LINE_SMOOTH itself is not used: on Mesa's llvmpipe one smooth line
// corrupts the triangles drawn in later frames.
class SmoothLines {
  public:
    // Segments whose six vertices 16-bit indices can reach.
    static constexpr std::size_t batchSegments = 65536 / 6;

    // Room for this many segments; nothing is allocated while a frame is built.
    void reserve(std::size_t segments);

    // Starts a frame's lines: points are taken through `clip` (projection times model-view)
    // into a viewport of the given size in pixels.
    void begin(const Mat4& clip, int viewportWidth, int viewportHeight);
    // A strip through n points, each with its own colour (alpha is the line's opacity).
    // Parts in front of the near plane are cut off. Segments beyond the reserved room are
    // dropped.
    void addStrip(const Vec3* points, const Vec4* colours, std::int32_t n);
    // Draws every segment added since begin with the current blending and depth state (one
    // array draw for up to batchSegments segments), then leaves the matrices and client
    // arrays as they were.
    void draw();

    std::int32_t segmentCount() const { return segments; }

  private:
    // Colours as bytes: a fifth of the float form's size to send every frame.
    struct Vertex {
        float x, y, z, w;
        std::uint8_t r, g, b, a;
    };

    // Adds the ribbon of one segment given in clip coordinates, both ends in front of the
    // near plane.
    void addSegment(const Vec4& a, const Vec4& colourA, const Vec4& b, const Vec4& colourB);

    Mat4 clip;
    float pixelsPerUnitX = 1.0f, pixelsPerUnitY = 1.0f;  // viewport size / 2
    std::vector<Vertex> vertices;
    // One batch's indices (16-bit: half the bytes to send); the same for every batch.
    std::vector<std::uint16_t> indices;
    std::int32_t segments = 0;
    std::size_t capacity = 0;
};

}  // namespace quorvane
