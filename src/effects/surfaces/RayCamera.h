#pragma once

// The camera a ray-casting pass looks through, as a value: made from the view once per pass,
// it gives the ray of every sample position. The casters on every path start their rays here,
// so they agree bit for bit.

#include <cmath>
#include <optional>

#include "math/Vec3.h"

namespace quorvane {

// What a pass reads from OpenGL: viewport, projection and modelview (column-major).
struct SurfaceView {
    int viewport[4] = {0, 0, 0, 0};
    float projection[16] = {};
    float modelview[16] = {};

    static SurfaceView fromGl();
};

// A ray from the eye and the stretch of it inside the bounding sphere.
struct CameraRay {
    Vec3 direction;      // not normalised: its length is 1 at the centre of the view
    float enter = 0.0f;  // ray parameter where the sphere begins (0 with the eye inside it)
    float leave = 0.0f;  // ray parameter where the sphere ends
};

struct RayCamera {
    int width = 0;  // viewport, pixels
    int height = 0;
    int halfWidth = 0;  // width >> 1
    int halfHeight = 0;
    Vec3 eye;    // camera position, world coordinates
    Vec3 right;  // camera axes, world coordinates; back points away from the view
    Vec3 up;
    Vec3 back;
    float invProjX = 0.0f;  // 1 / projection[0]
    float invProjY = 0.0f;  // 1 / projection[5]

    RayCamera() = default;
    // Expects a symmetric perspective (only elements 0 and 5 are read) and a rigid modelview.
    explicit RayCamera(const SurfaceView& view)
        : width(view.viewport[2]),
          height(view.viewport[3]),
          halfWidth(width >> 1),
          halfHeight(height >> 1) {
        const float* P = view.projection;
        const float* M = view.modelview;
        right = Vec3(M[0], M[4], M[8]);
        up = Vec3(M[1], M[5], M[9]);
        back = Vec3(M[2], M[6], M[10]);
        const Vec3 T(M[12], M[13], M[14]);
        eye = Vec3(-(M[0] * T.x + M[1] * T.y + M[2] * T.z), -(M[4] * T.x + M[5] * T.y + M[6] * T.z),
                   -(M[8] * T.x + M[9] * T.y + M[10] * T.z));
        invProjX = 1.0f / P[0];
        invProjY = 1.0f / P[5];
    }

    // The ray through sample position (x, y) (pixels, y down from the viewport's top) and its
    // span through the sphere of squared radius radiusSquared around the origin. Nothing when
    // the ray misses the sphere or the sphere lies behind the eye. Needs halfWidth and
    // halfHeight above 0.
    std::optional<CameraRay> rayFor(int x, int y, float radiusSquared) const {
        const float u =
            static_cast<float>(x - halfWidth) * invProjX / static_cast<float>(halfWidth);
        const float v =
            static_cast<float>(halfHeight - y) * invProjY / static_cast<float>(halfHeight);
        CameraRay ray;
        ray.direction = Vec3(u * right.x + v * up.x - back.x, u * right.y + v * up.y - back.y,
                             u * right.z + v * up.z - back.z);
        const Vec3& D = ray.direction;
        const float a = D.dot(D);
        const float b = 2.0f * D.dot(eye);
        const float c = eye.dot(eye) - radiusSquared;
        const float disc = b * b - 4.0f * a * c;
        if (!(disc > 0.0f)) return std::nullopt;
        const float root = std::sqrt(disc);
        ray.enter = (-b - root) / (2.0f * a);
        if (ray.enter < 0.0f) ray.enter = 0.0f;  // eye inside the sphere
        ray.leave = (root - b) / (2.0f * a);
        if (!(ray.leave > 0.0f)) return std::nullopt;  // the sphere lies behind the eye
        return ray;
    }
};

}  // namespace quorvane
