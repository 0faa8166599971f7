#pragma once

#include <cmath>

namespace quorvane {

// Four floats. Also holds a quaternion with its real part first: x, y, z, w carry the
// quaternion's w, x, y, z.
struct Vec4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr void setIdentity() { *this = Vec4(0.0f, 0.0f, 0.0f, 1.0f); }
    constexpr void set(float x_, float y_, float z_, float w_) { *this = Vec4(x_, y_, z_, w_); }
    constexpr Vec4& operator+=(const Vec4& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    constexpr Vec4 operator+(const Vec4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vec4 operator-(const Vec4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vec4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    constexpr Vec4 operator-() const { return {-x, -y, -z, -w}; }
    // Length of (x, y, z); w is ignored.
    float length3() const { return std::sqrt(x * x + y * y + z * z); }
};

}  // namespace quorvane
