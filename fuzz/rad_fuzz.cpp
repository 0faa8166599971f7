// Feeds arbitrary bytes to the .rad parser behind loadRadMesh (which runs the same parser over
// the file, a block at a time), then walks everything an accepted mesh offers the mesh effect:
// every triangle's vertices and the camera key at several values of every path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/mesh/MeshEffect.h"
#include "effects/mesh/RadMesh.h"

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RadMesh mesh;
    std::string error;
    if (!parseRadMesh(data, size, mesh, error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        if (!mesh.cameraPaths.empty() || !mesh.vertices.empty() || !mesh.triangles.empty()) {
            __builtin_trap();  // and leaves nothing behind
        }
        return 0;
    }
    if (static_cast<std::size_t>(mesh.vertexCount) != mesh.vertices.size() ||
        static_cast<std::size_t>(mesh.triangleCount) != mesh.triangles.size()) {
        __builtin_trap();
    }
    volatile float sink = 0.0f;
    for (const MeshTriangle& t : mesh.triangles) {
        for (std::int32_t index : t.indices) sink = sink + mesh.vertices.at(index).x;
    }
    for (const auto& path : mesh.cameraPaths) {
        if (static_cast<std::size_t>(path->keyCount) != path->keys.size()) __builtin_trap();
        for (double v : {-1.0, 0.0, 0.37, 0.5, 0.9999999999999999, 1.0, 2.0}) {
            CameraKey key;
            if (cameraKeyAt(*path, v, key)) {
                sink = sink + cameraUp(key.orientation).x + cameraBack(key.orientation).z;
            }
        }
    }
    return 0;
}
