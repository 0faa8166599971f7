#include "effects/simple/SmoothLines.h"

#include <cmath>

#include "gl/GlApi.h"

namespace quorvane {

namespace {

Vec4 transform(const Mat4& m, const Vec3& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14],
            m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]};
}

// Signed distance to the near plane in clip space: positive in front of it.
float nearDistance(const Vec4& c) { return c.z + c.w; }

Vec4 mix(const Vec4& a, const Vec4& b, float t) { return a + (b - a) * t; }

std::uint8_t toByte(float c) {
    const float scaled = c * 255.0f + 0.5f;
    return scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
}

// Half the ribbon's width in pixels: the line's half width plus the half pixel over which a
// smooth line's coverage fades out.
constexpr float halfWidth = 1.0f;

}  // namespace

void SmoothLines::reserve(std::size_t segmentCapacity) {
    capacity = segmentCapacity;
    vertices.resize(6 * capacity);
    const std::size_t batch = capacity < batchSegments ? capacity : batchSegments;
    indices.resize(12 * batch);
    // Per segment: left, centre, right at the start (0, 1, 2) and at the end (3, 4, 5); two
    // triangles on each side of the centre line.
    static constexpr std::size_t pattern[12] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    for (std::size_t s = 0; s < batch; ++s) {
        for (std::size_t k = 0; k < 12; ++k) {
            indices[12 * s + k] = static_cast<std::uint16_t>(6 * s + pattern[k]);
        }
    }
}

void SmoothLines::begin(const Mat4& clip_, int viewportWidth, int viewportHeight) {
    clip = clip_;
    pixelsPerUnitX = 0.5f * static_cast<float>(viewportWidth > 0 ? viewportWidth : 1);
    pixelsPerUnitY = 0.5f * static_cast<float>(viewportHeight > 0 ? viewportHeight : 1);
    segments = 0;
}

void SmoothLines::addStrip(const Vec3* points, const Vec4* colours, std::int32_t n) {
    if (n < 2) return;
    Vec4 a = transform(clip, points[0]);
    for (std::int32_t j = 1; j < n; ++j) {
        const Vec4 b = transform(clip, points[j]);
        Vec4 p = a, q = b;
        Vec4 cp = colours[j - 1], cq = colours[j];
        const float dp = nearDistance(p), dq = nearDistance(q);
        a = b;
        if (!(dp > 0.0f) && !(dq > 0.0f)) continue;
        // Cut the part in front of the near plane, as the clipper cuts a line.
        if (!(dp > 0.0f)) {
            const float t = dp / (dp - dq);
            p = mix(p, q, t);
            cp = mix(cp, cq, t);
        } else if (!(dq > 0.0f)) {
            const float t = dp / (dp - dq);
            q = mix(p, q, t);
            cq = mix(cp, cq, t);
        }
        addSegment(p, cp, q, cq);
    }
}

void SmoothLines::addSegment(const Vec4& a, const Vec4& colourA, const Vec4& b,
                             const Vec4& colourB) {
    if (static_cast<std::size_t>(segments) >= capacity) return;
    if (!(a.w > 0.0f) || !(b.w > 0.0f)) return;
    // The segment's direction in pixels, and its normal scaled back to normalised device
    // units: the ribbon's width is the same in pixels at any depth and any direction.
    const float dx = (b.x / b.w - a.x / a.w) * pixelsPerUnitX;
    const float dy = (b.y / b.w - a.y / a.w) * pixelsPerUnitY;
    const float length = std::sqrt(dx * dx + dy * dy);
    float nx = 0.0f, ny = halfWidth;
    if (length > 1e-6f && std::isfinite(length)) {
        nx = -dy / length * halfWidth;
        ny = dx / length * halfWidth;
    }
    nx /= pixelsPerUnitX;
    ny /= pixelsPerUnitY;

    Vertex* v = &vertices[6 * static_cast<std::size_t>(segments)];
    const Vec4* ends[2] = {&a, &b};
    const Vec4* colours[2] = {&colourA, &colourB};
    for (int e = 0; e < 2; ++e, v += 3) {
        const Vec4& c = *ends[e];
        const Vec4& k = *colours[e];
        const std::uint8_t red = toByte(k.x), green = toByte(k.y), blue = toByte(k.z);
        // Offsets in clip space are the normalised ones times w.
        const float ox = nx * c.w, oy = ny * c.w;
        v[0] = {c.x + ox, c.y + oy, c.z, c.w, red, green, blue, 0};
        v[1] = {c.x, c.y, c.z, c.w, red, green, blue, toByte(k.w)};
        v[2] = {c.x - ox, c.y - oy, c.z, c.w, red, green, blue, 0};
    }
    ++segments;
}

void SmoothLines::draw() {
    if (segments <= 0) return;
    // The vertices are already in clip space.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    const auto total = static_cast<std::size_t>(segments);
    for (std::size_t first = 0; first < total; first += batchSegments) {
        const std::size_t count = total - first < batchSegments ? total - first : batchSegments;
        const Vertex* v = &vertices[6 * first];
        glVertexPointer(4, GL_FLOAT, sizeof(Vertex), &v->x);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &v->r);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(12 * count), GL_UNSIGNED_SHORT,
                       indices.data());
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

}  // namespace quorvane
