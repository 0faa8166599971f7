/*
 * Turns the bytes of a .rad file into a RadMesh in one forward pass: camera paths with their keys,
 * then vertices, then triangles, each block led by a 32-bit count. loadRadMesh reads the whole
 * file into memory and hands it to parseRadMesh, which wraps the bytes in a ByteReader and lets
 * parse fill the mesh. The reader's cursor is the only position kept, so blocks must be read in
 * file order. A failure travels back as false with a text in `error`, and loadRadMesh is where it
 * gets printed.
 */
#include "effects/mesh/RadMesh.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace quorvane {

namespace {

// Little-endian reads over a byte range that never pass its end.
class ByteReader {
  public:
    ByteReader(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}

    // `at` never passes `size`, so the subtraction cannot wrap.
    std::size_t left() const { return size - at; }

    bool readInt(std::int32_t& v) {
        if (left() < 4) return false;
        // Each byte is widened to unsigned first, since 0x80 or more shifted by 24 would not fit a
        // signed int. Bytes 01 02 00 00 give 0x0201 = 513 on a host of either byte order.
        const std::uint32_t u = static_cast<std::uint32_t>(data[at]) |
                                static_cast<std::uint32_t>(data[at + 1]) << 8 |
                                static_cast<std::uint32_t>(data[at + 2]) << 16 |
                                static_cast<std::uint32_t>(data[at + 3]) << 24;
        at += 4;
        v = static_cast<std::int32_t>(u);
        return true;
    }

    // Copies `count` records of `recordSize` bytes; the caller has checked that they fit.
    void readRecords(void* out, std::size_t count, std::size_t recordSize) {
        const std::size_t n = count * recordSize;
        // memcpy must not get a null pointer even for zero bytes, and data() of an empty vector
        // may be null.
        if (n != 0) std::memcpy(out, data + at, n);
        at += n;
    }

  private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// Vertices are copied from the file as raw bytes, so Vec3 can have no padding.
static_assert(sizeof(Vec3) == 12);

// The count read at `what` must be non-negative and its records must fit in what is left.
bool checkCount(ByteReader& in, std::int32_t& count, std::size_t recordSize, const char* what,
                std::string& error) {
    if (!in.readInt(count)) {
        error = std::string("file ends before the ") + what + " count";
        return false;
    }
    if (count < 0) {
        error = "negative " + std::string(what) + " count " + std::to_string(count);
        return false;
    }
    // Dividing what is left avoids a product that could wrap where size_t has 32 bits. With 100
    // bytes left and 12-byte records, 100 / 12 = 8: a count of 8 passes, 9 is refused.
    if (static_cast<std::size_t>(count) > in.left() / recordSize) {
        error = std::to_string(count) + " " + what + " need " +
                std::to_string(static_cast<std::uint64_t>(count) * recordSize) + " bytes, " +
                std::to_string(in.left()) + " left";
        return false;
    }
    return true;
}

// Expects an empty mesh and may return false with it half filled; parseRadMesh clears it on both
// sides of the call.
bool parse(ByteReader& in, RadMesh& mesh, std::string& error) {
    std::int32_t pathCount = 0;
    // A path takes at least its 4-byte key count.
    if (!checkCount(in, pathCount, 4, "camera paths", error)) return false;
    // The check above ties this reservation to the input's size: at most one pointer for every 4
    // bytes left.
    mesh.cameraPaths.reserve(static_cast<std::size_t>(pathCount));
    for (std::int32_t p = 0; p < pathCount; ++p) {
        std::int32_t keyCount = 0;
        const std::string what = "keys of camera path " + std::to_string(p);
        if (!checkCount(in, keyCount, sizeof(CameraKey), what.c_str(), error)) return false;
        // A path with zero keys is accepted and keeps its place, so the indices of later paths do
        // not shift.
        auto path = std::make_unique<CameraPath>();
        path->keys.resize(static_cast<std::size_t>(keyCount));
        in.readRecords(path->keys.data(), path->keys.size(), sizeof(CameraKey));
        path->keyCount = keyCount;
        mesh.cameraPaths.push_back(std::move(path));
    }

    std::int32_t vertexCount = 0;
    if (!checkCount(in, vertexCount, sizeof(Vec3), "vertices", error)) return false;
    mesh.vertices.resize(static_cast<std::size_t>(vertexCount));
    in.readRecords(mesh.vertices.data(), mesh.vertices.size(), sizeof(Vec3));
    mesh.vertexCount = vertexCount;

    std::int32_t triangleCount = 0;
    if (!checkCount(in, triangleCount, sizeof(MeshTriangle), "triangles", error)) return false;
    mesh.triangles.resize(static_cast<std::size_t>(triangleCount));
    in.readRecords(mesh.triangles.data(), mesh.triangles.size(), sizeof(MeshTriangle));
    mesh.triangleCount = triangleCount;

    // The counts must account for the whole input: one byte too many fails just as one too few
    // does.
    if (in.left() != 0) {
        error = std::to_string(in.left()) + " bytes after the last triangle";
        return false;
    }
    // MeshEffect indexes `vertices` with these values directly, so each must lie in 0..vertexCount
    // - 1. With no vertices, only a mesh without triangles passes.
    for (std::int32_t t = 0; t < triangleCount; ++t) {
        for (std::int32_t index : mesh.triangles[static_cast<std::size_t>(t)].indices) {
            if (index < 0 || index >= vertexCount) {
                error = "triangle " + std::to_string(t) + " uses vertex " + std::to_string(index) +
                        " of " + std::to_string(vertexCount);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void RadMesh::clear() {
    // clear alone keeps the capacity; shrink_to_fit asks for the memory back too.
    vertices.clear();
    vertices.shrink_to_fit();
    vertexCount = 0;
    triangles.clear();
    triangles.shrink_to_fit();
    triangleCount = 0;
    cameraPaths.clear();
    cameraPaths.shrink_to_fit();
}

bool parseRadMesh(const std::uint8_t* data, std::size_t size, RadMesh& mesh, std::string& error) {
    // parse appends camera paths, so without this an earlier mesh's paths would stay in front of
    // the new ones.
    mesh.clear();
    ByteReader in(data, size);
    if (!parse(in, mesh, error)) {
        mesh.clear();
        return false;
    }
    return true;
}

bool loadRadMesh(const char* path, RadMesh& mesh) {
    mesh.clear();
    std::string error;
    std::vector<std::uint8_t> bytes;
    if (path == nullptr) {
        std::fprintf(stderr, "mesh file not loaded: no file name\n");
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        // errno is read at once, before another library call can change it.
        error = std::strerror(errno);
    } else {
        // Only a regular file has a size to trust (a directory or a device reports nonsense).
        struct stat info {};
        if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
            error = "not a regular file";
        } else {
            // Catching here lets control reach fclose even when the resize throws.
            try {
                bytes.resize(static_cast<std::size_t>(info.st_size));
                // A file that shrank after fstat ends up here as a short read. An empty file reads
                // 0 of 0 bytes and is refused later, for lacking its first count.
                if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
                    error = "read error";
                }
            } catch (const std::bad_alloc&) {
                error = "too large to hold in memory";
            }
        }
        std::fclose(file);
    }
    if (error.empty()) {
        try {
            if (parseRadMesh(bytes.data(), bytes.size(), mesh, error)) return true;
        } catch (const std::bad_alloc&) {
            // The exception skipped parseRadMesh's own cleanup, so the part-filled mesh is emptied
            // here.
            mesh.clear();
            error = "too large to hold in memory";
        }
    }
    std::fprintf(stderr, "mesh file %s not loaded: %s\n", path, error.c_str());
    return false;
}

}  // namespace quorvane
