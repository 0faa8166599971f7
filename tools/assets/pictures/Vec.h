/*
 * Value arithmetic on three floats: the operators work component by component, and the free
 * functions build on them, length on dot, normalize on length, mix and reflect on the operators.
 * Apart from operator+=, nothing here modifies its operands.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace quorvane::pictures {

// Small float vector for the picture renderers.
struct V3 {
    float x = 0, y = 0, z = 0;
    constexpr V3() = default;
    constexpr V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr V3 operator+(V3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr V3 operator-(V3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr V3 operator*(V3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr V3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr V3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr V3 operator-() const { return {-x, -y, -z}; }
    V3& operator+=(V3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
};

inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
// A zero vector has length 0, so the division gives NaN components; pass a non-zero vector.
inline V3 normalize(V3 a) { return a / length(a); }
inline V3 mix(V3 a, V3 b, float t) { return a + (b - a) * t; }
// n must have unit length: d = (1, -1, 0) with n = (0, 1, 0) gives dot -1 and the result (1, 1,
// 0).
inline V3 reflect(V3 d, V3 n) { return d - n * (2.0f * dot(d, n)); }
inline V3 absv(V3 a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }
inline V3 maxv(V3 a, float m) { return {std::max(a.x, m), std::max(a.y, m), std::max(a.z, m)}; }

}  // namespace quorvane::pictures
