#pragma once

#include "math/Vec3.h"

namespace quorvane {

// 16 floats, column-major as OpenGL loads them: row r, column c is at index 4c + r.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static constexpr Mat4 identity() { return Mat4{}; }

    constexpr float& operator[](int i) { return m[i]; }
    constexpr float operator[](int i) const { return m[i]; }

    // A·B applies B first.
    constexpr Mat4 operator*(const Mat4& b) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 4; ++row) {
                float s = 0.0f;
                for (int k = 0; k < 4; ++k) s += m[4 * k + row] * b.m[4 * c + k];
                r.m[4 * c + row] = s;
            }
        }
        return r;
    }

    // This matrix times a translation, as glTranslatef applies it.
    constexpr void translate(float x, float y, float z) {
        for (int row = 0; row < 4; ++row) {
            m[12 + row] += m[row] * x + m[4 + row] * y + m[8 + row] * z;
        }
    }

    // The upper-left 3 x 3 block applied to d.
    constexpr Vec3 rotate(const Vec3& d) const {
        return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
                m[2] * d.x + m[6] * d.y + m[10] * d.z};
    }
};

// The matrix glRotatef builds for `angleDegrees` about `axis`; the identity for a zero axis.
Mat4 rotationMatrix(float angleDegrees, const Vec3& axis);

}  // namespace quorvane
