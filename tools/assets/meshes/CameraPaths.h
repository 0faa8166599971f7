#pragma once

#include <array>
#include <vector>

#include "MeshMath.h"

namespace quorvane::meshgen {

// One control point of a camera path: where the eye passes, what it looks at, which way is up.
// `aim` blends between looking at `look` (1) and looking along the direction of travel (0).
struct ControlPoint {
    V3 eye;
    V3 look;
    V3 up{0, 0, 1};
    double aim = 1.0;
};

struct Key {
    std::array<double, 4> orientation;  // w, x, y, z
    V3 position;
};

// A smooth curve through the control points (centripetal Catmull-Rom for the eye, the same
// parameter for look point, up and aim), cut into `keyCount` keys evenly spaced along its
// length, so the camera moves at an even speed. Orientations are unit quaternions whose
// neighbours have positive dot products.
// `pointValues`, when given, receives the place along the path (0..1) of each control point.
std::vector<Key> makeCameraPath(const std::vector<ControlPoint>& points, int keyCount,
                                std::vector<double>* pointValues = nullptr);

// Columns of the rotation of q (w, x, y, z): right, up and backward of the camera.
void cameraAxes(const std::array<double, 4>& q, V3& right, V3& up, V3& back);

}  // namespace quorvane::meshgen
