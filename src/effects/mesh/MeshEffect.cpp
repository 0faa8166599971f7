#include "effects/mesh/MeshEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gl/GlApi.h"
#include "gl/Perspective.h"

namespace quorvane {

Vec4 slerp(const Vec4& a, const Vec4& b, float t) {
    // Neither clamped nor made positive: keys with a negative dot product take the longer arc.
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float theta = static_cast<float>(std::acos(static_cast<double>(d)));
    const float s = std::sin(theta);
    // A NaN theta (d outside -1..1) fails this test too.
    if (s >= 1e-6f) {
        return a * (std::sin((1.0f - t) * theta) / s) + b * (std::sin(t * theta) / s);
    }
    return a * (1.0f - t) + b * t;
}

bool cameraKeyAt(const CameraPath& path, double value, CameraKey& key) {
    const auto count = path.keys.size();
    if (count == 0) return false;
    double v = value;
    if (!(v >= 0.0)) v = 0.0;  // also catches NaN
    if (v >= 1.0 || count == 1) {
        key = path.keys[count - 1];
        return true;
    }
    const double g = v * static_cast<double>(count - 1);
    auto i = static_cast<std::size_t>(g);
    // Rounding of v * (count - 1) must not reach the last key.
    if (i > count - 2) i = count - 2;
    const float f = static_cast<float>(g - static_cast<double>(i));
    const CameraKey& k0 = path.keys[i];
    const CameraKey& k1 = path.keys[i + 1];
    key.orientation = slerp(k0.orientation, k1.orientation, f);
    key.position = k0.position * (1.0f - f) + k1.position * f;
    return true;
}

Vec3 cameraUp(const Vec4& q) {
    const float w = q.x, x = q.y, y = q.z, z = q.w;
    return {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (w * x + y * z)};
}

Vec3 cameraBack(const Vec4& q) {
    const float w = q.x, x = q.y, y = q.z, z = q.w;
    return {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
}

MeshEffect::MeshEffect(const char* fileName) {
    if (!loadRadMesh(fileName, mesh)) return;
    drawVertices.reserve(mesh.triangles.size() * 3);
    for (const MeshTriangle& t : mesh.triangles) {
        const auto r = static_cast<std::uint8_t>(t.color >> 16);
        const auto g = static_cast<std::uint8_t>(t.color >> 8);
        const auto b = static_cast<std::uint8_t>(t.color);
        for (std::int32_t index : t.indices) {
            const Vec3& p = mesh.vertices[static_cast<std::size_t>(index)];
            drawVertices.push_back({r, g, b, 255, p.x, p.y, p.z});
        }
    }
}

const CameraPath* MeshEffect::selectPath(std::uint32_t settings) const {
    if (mesh.cameraPaths.empty()) return nullptr;
    const std::uint32_t index = std::uint32_t{MeshSettings::unpack(settings).pathIndex} %
                                static_cast<std::uint32_t>(mesh.cameraPaths.size());
    return mesh.cameraPaths[index].get();
}

void MeshEffect::render(const EffectState& state) {
    const CameraPath* path = selectPath(state.settings);
    CameraKey key;
    if (path == nullptr || !cameraKeyAt(*path, state.value, key)) return;
    const Vec4& p = key.position;
    const Vec3 up = cameraUp(key.orientation);
    const Vec3 back = cameraBack(key.orientation);
    const double fieldOfView = MeshSettings::unpack(state.settings).fieldOfView;

    loadPerspectiveFromViewport(fieldOfView, 3.0, 900.0);
    gluLookAt(p.x, p.y, p.z, p.x - back.x, p.y - back.y, p.z - back.z, up.x, up.y, up.z);

    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_FLAT);

    if (!drawVertices.empty()) {
        // Client array state is restored, so later effects drawing with arrays of their own
        // never pick up ours.
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        // GLsizei is an int: a whole number of triangles per call.
        constexpr std::size_t maxPerCall =
            static_cast<std::size_t>(std::numeric_limits<GLsizei>::max() / 3) * 3;
        for (std::size_t first = 0; first < drawVertices.size(); first += maxPerCall) {
            const std::size_t count = std::min(maxPerCall, drawVertices.size() - first);
            glInterleavedArrays(GL_C4UB_V3F, 0, drawVertices.data() + first);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
        }
        glPopClientAttrib();
        // The current colour is left as drawing triangle by triangle leaves it: the last one's.
        const DrawVertex& last = drawVertices.back();
        glColor3ub(last.r, last.g, last.b);
    }

    glShadeModel(GL_SMOOTH);
}

}  // namespace quorvane
