#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/Vec3.h"
#include "math/Vec4.h"

namespace quorvane {

// One camera key as stored in a .rad file (32 bytes).
struct CameraKey {
    Vec4 orientation;  // quaternion, real part first (x holds w)
    Vec4 position;     // x, y, z in world units; w is a spare interpolated along
};
static_assert(sizeof(CameraKey) == 32);

// One flat-coloured triangle as stored in a .rad file (16 bytes).
struct MeshTriangle {
    std::int32_t indices[3];
    std::uint32_t color;  // 0x00RRGGBB; the top byte is ignored
};
static_assert(sizeof(MeshTriangle) == 16);

struct CameraPath {
    std::vector<CameraKey> keys;
    std::int32_t keyCount = 0;
};

// A static scene of flat-coloured triangles with camera paths through it.
struct RadMesh {
    std::vector<Vec3> vertices;
    std::int32_t vertexCount = 0;
    std::vector<MeshTriangle> triangles;
    std::int32_t triangleCount = 0;
    std::vector<std::unique_ptr<CameraPath>> cameraPaths;

    void clear();
};

// The largest .rad file read: the piece's meshes are about 1.2 MB, and 64 MiB holds over four
// million triangles. A larger file is refused from its size, before a byte of it is read.
inline constexpr std::uint64_t maxMeshFileBytes = 64ull * 1024 * 1024;

// Parses the bytes of a .rad file into `mesh`. The format is little-endian: every field is a
// 4-byte word, put together byte by byte whatever the machine's own order. Every count is
// checked against the bytes left before anything is allocated, and every triangle index
// against the vertices. On failure the mesh is left empty and `error` says what is wrong.
bool parseRadMesh(const std::uint8_t* data, std::size_t size, RadMesh& mesh, std::string& error);

// The same parser for the same layout with its words in `order`; parseRadMesh is
// std::endian::little. Reading one mesh in both orders shows that the decoding never depends
// on the order of the machine it runs on.
bool parseRadMeshInOrder(const std::uint8_t* data, std::size_t size, std::endian order,
                         RadMesh& mesh, std::string& error);

// Reads a .rad file into `mesh`: a regular file of at most maxMeshFileBytes, opened without
// waiting (a named pipe, a device or a folder is refused at once) and read a block at a time,
// each count checked against the file's size before its records are read. A missing or
// malformed file leaves the mesh empty and prints one line naming the file and the cause on
// stderr.
bool loadRadMesh(const char* path, RadMesh& mesh);

}  // namespace quorvane
