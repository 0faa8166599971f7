/*
 * Builds a column-major rotation matrix from an angle in degrees and an axis of any nonzero
 * length, working in double and rounding to float once at the end.
 */
#include "math/Mat4.h"

#include <cmath>

namespace quorvane {

Mat4 rotationMatrix(float angleDegrees, const Vec3& axis) {
    Mat4 r;
    const double length =
        std::sqrt(static_cast<double>(axis.x) * axis.x + static_cast<double>(axis.y) * axis.y +
                  static_cast<double>(axis.z) * axis.z);
    // A zero axis has no direction to normalize, so r goes back as its member initializers left
    // it, the identity.
    if (length == 0.0) return r;
    const double x = axis.x / length;
    const double y = axis.y / length;
    const double z = axis.z / length;
    const double theta = angleDegrees * 0.017453292519943295;  // pi / 180 as a double
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double k = 1.0 - c;
    // Each group of four is one column. For 90 degrees about z, c is about 0 and s is 1, so the
    // first column is (0, 1, 0, 0) and +x turns into +y.
    const double m[16] = {x * x * k + c,
                          x * y * k + z * s,
                          x * z * k - y * s,
                          0.0,
                          x * y * k - z * s,
                          y * y * k + c,
                          y * z * k + x * s,
                          0.0,
                          x * z * k + y * s,
                          y * z * k - x * s,
                          z * z * k + c,
                          0.0,
                          0.0,
                          0.0,
                          0.0,
                          1.0};
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(m[i]);
    return r;
}

}  // namespace quorvane
