#pragma once

#include <cmath>

#include "effects/particle/ParticleSystem.h"
#include "math/Mat4.h"
#include "math/Vec4.h"

namespace quorvane {

// Clip W below this size (a point in the camera's own plane) cannot be divided by without
// producing infinite or undefined coordinates.
constexpr float minClipW = 1e-6f;

// Normalised device coordinates (X/W, Y/W, Z/W, 1) of clip · (p, 1). False, with out set to
// (0, 0, 1, 1) (a point on the far plane, never drawn), when |W| is below minClipW or the
// result is not finite.
inline bool projectToScreen(const Mat4& clip, const Vec3& p, Vec4& out) {
    const float* m = clip.m;
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (!(w >= minClipW || w <= -minClipW)) {
        out = Vec4(0.0f, 0.0f, 1.0f, 1.0f);
        return false;
    }
    const float q = 1.0f / w;
    out.x = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) * q;
    out.y = (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) * q;
    out.z = (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]) * q;
    out.w = 1.0f;
    if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.z)) {
        out = Vec4(0.0f, 0.0f, 1.0f, 1.0f);
        return false;
    }
    return true;
}

// Projects count particles into out.
inline void projectParticles(const Mat4& clip, const Particle* particles, int count, Vec4* out) {
    for (int i = 0; i < count; ++i) projectToScreen(clip, particles[i].position, out[i]);
}

}  // namespace quorvane
