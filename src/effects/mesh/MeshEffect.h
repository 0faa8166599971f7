#pragma once

#include <cstdint>
#include <vector>

#include "effects/mesh/RadMesh.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "timeline/Effect.h"

namespace quorvane {

// Spherical interpolation of two quaternions, linear where sin(theta) is tiny or theta is
// undefined; the result is not normalised.
Vec4 slerp(const Vec4& a, const Vec4& b, float t);

// The camera key at `value` along the path (0 = first key, from 1 on the last key). False when
// the path has no key; a path of one key gives that key for every value.
bool cameraKeyAt(const CameraPath& path, double value, CameraKey& key);

// Columns of the rotation matrix of quaternion q (real part in q.x): the camera's up (second)
// and backward (third) vectors.
Vec3 cameraUp(const Vec4& q);
Vec3 cameraBack(const Vec4& q);

// A type 3 row's settings word: the camera path in bits 0-7 (taken modulo the mesh's path
// count) and the vertical field of view in whole degrees in bits 8-15; bits 16-31 unused.
struct MeshSettings {
    std::uint8_t pathIndex = 0;
    std::uint8_t fieldOfView = 0;

    static constexpr MeshSettings unpack(std::uint32_t word) {
        return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
    }
    constexpr std::uint32_t pack() const {
        return std::uint32_t{pathIndex} | (std::uint32_t{fieldOfView} << 8);
    }
};

// Flies a camera along one camera path of a .rad mesh and draws its flat-coloured triangles,
// as its MeshSettings say; value: the place along the path.
class MeshEffect final : public Effect {
  public:
    explicit MeshEffect(const char* fileName);
    void render(const EffectState& state) override;

    const RadMesh& getMesh() const { return mesh; }
    // The one client array every frame draws, unchanged from construction on (the page puts it
    // on the GPU before the first frame).
    const void* drawnArray() const { return drawVertices.data(); }
    std::size_t drawnArrayBytes() const { return drawVertices.size() * sizeof(DrawVertex); }
    // The path `settings` selects, or null when the mesh has none.
    const CameraPath* selectPath(std::uint32_t settings) const;

  private:
    // One corner of a triangle with the triangle's colour, laid out as GL_C4UB_V3F.
    struct DrawVertex {
        std::uint8_t r, g, b, a;
        float x, y, z;
    };
    static_assert(sizeof(DrawVertex) == 16);

    RadMesh mesh;
    // The triangles expanded in file order, so the whole mesh goes out in one array draw.
    std::vector<DrawVertex> drawVertices;
};

}  // namespace quorvane
