#include "effects/mesh/RadMesh.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "cli/DataFile.h"

namespace quorvane {

namespace {

// Every field of the format is a 4-byte word: a count, a float, an index or a colour.
constexpr std::size_t wordBytes = 4;
constexpr std::size_t keyBytes = 8 * wordBytes;
constexpr std::size_t vertexBytes = 3 * wordBytes;
constexpr std::size_t triangleBytes = 4 * wordBytes;
// Records are read and decoded this many at a time, so reading a file never holds more than
// one such block besides the mesh itself.
constexpr std::size_t recordsPerBlock = 4096;

// The word at `p` in the file's byte order, put together byte by byte: the machine's own
// order never enters.
std::uint32_t wordAt(const std::uint8_t* p, std::endian order) {
    const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    return order == std::endian::little ? b0 | b1 << 8 | b2 << 16 | b3 << 24
                                        : b3 | b2 << 8 | b1 << 16 | b0 << 24;
}

float floatAt(const std::uint8_t* p, std::endian order) {
    // The word's bits as a float (std::bit_cast, which the page's C++ library lacks).
    const std::uint32_t word = wordAt(p, order);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

Vec4 vec4At(const std::uint8_t* p, std::endian order) {
    return {floatAt(p, order), floatAt(p + 4, order), floatAt(p + 8, order),
            floatAt(p + 12, order)};
}

CameraKey keyAt(const std::uint8_t* p, std::endian order) {
    return {vec4At(p, order), vec4At(p + 16, order)};
}

Vec3 vertexAt(const std::uint8_t* p, std::endian order) {
    return {floatAt(p, order), floatAt(p + 4, order), floatAt(p + 8, order)};
}

MeshTriangle triangleAt(const std::uint8_t* p, std::endian order) {
    MeshTriangle t{};
    for (int i = 0; i < 3; ++i) t.indices[i] = static_cast<std::int32_t>(wordAt(p + 4 * i, order));
    t.color = wordAt(p + 12, order);
    return t;
}

// Where the parser's bytes come from: a range in memory or an open file, of a size known
// before the first byte is read.
class ByteSource {
  public:
    explicit ByteSource(std::uint64_t size_) : size(size_) {}
    virtual ~ByteSource() = default;
    std::uint64_t left() const { return size - at; }
    // The next `n` bytes, which the caller has checked are left; null with `error` set when
    // they cannot be read. Valid until the next call.
    const std::uint8_t* take(std::size_t n, std::string& error) {
        const std::uint8_t* bytes = bytesAt(at, n, error);
        if (bytes) at += n;
        return bytes;
    }

  protected:
    virtual const std::uint8_t* bytesAt(std::uint64_t offset, std::size_t n,
                                        std::string& error) = 0;

  private:
    std::uint64_t size;
    std::uint64_t at = 0;
};

class MemorySource final : public ByteSource {
  public:
    MemorySource(const std::uint8_t* data_, std::size_t size_) : ByteSource(size_), data(data_) {}

  private:
    const std::uint8_t* bytesAt(std::uint64_t offset, std::size_t, std::string&) override {
        return data + offset;
    }
    const std::uint8_t* data;
};

// Reads the file in order, one block at a time.
class FileSource final : public ByteSource {
  public:
    FileSource(int fd_, std::uint64_t size_) : ByteSource(size_), fd(fd_) {}

  private:
    const std::uint8_t* bytesAt(std::uint64_t, std::size_t n, std::string& error) override {
        block.resize(n);
        return cli::readBytes(fd, block.data(), n, error) ? block.data() : nullptr;
    }
    int fd;
    std::vector<std::uint8_t> block;
};

class Parser {
  public:
    Parser(ByteSource& in_, std::endian order_, std::string& error_)
        : in(in_), order(order_), error(error_) {}

    bool parse(RadMesh& mesh) {
        std::int32_t pathCount = 0;
        // A path takes at least its 4-byte key count.
        if (!readCount(pathCount, wordBytes, "camera paths")) return false;
        mesh.cameraPaths.reserve(static_cast<std::size_t>(pathCount));
        for (std::int32_t p = 0; p < pathCount; ++p) {
            std::int32_t keyCount = 0;
            const std::string what = "keys of camera path " + std::to_string(p);
            if (!readCount(keyCount, keyBytes, what.c_str())) return false;
            auto path = std::make_unique<CameraPath>();
            if (!readRecords(path->keys, keyCount, keyBytes, keyAt)) return false;
            path->keyCount = keyCount;
            mesh.cameraPaths.push_back(std::move(path));
        }

        std::int32_t vertexCount = 0;
        if (!readCount(vertexCount, vertexBytes, "vertices")) return false;
        if (!readRecords(mesh.vertices, vertexCount, vertexBytes, vertexAt)) return false;
        mesh.vertexCount = vertexCount;

        std::int32_t triangleCount = 0;
        if (!readCount(triangleCount, triangleBytes, "triangles")) return false;
        // What the counts promise ends here: anything more is refused before it is read.
        const std::uint64_t after =
            in.left() - static_cast<std::uint64_t>(triangleCount) * triangleBytes;
        if (after != 0) {
            error = std::to_string(after) + " bytes after the last triangle";
            return false;
        }
        if (!readRecords(mesh.triangles, triangleCount, triangleBytes, triangleAt)) return false;
        mesh.triangleCount = triangleCount;

        for (std::int32_t t = 0; t < triangleCount; ++t) {
            for (std::int32_t index : mesh.triangles[static_cast<std::size_t>(t)].indices) {
                if (index < 0 || index >= vertexCount) {
                    error = "triangle " + std::to_string(t) + " uses vertex " +
                            std::to_string(index) + " of " + std::to_string(vertexCount);
                    return false;
                }
            }
        }
        return true;
    }

  private:
    // The count read at `what` must be non-negative and its records must fit in what is left.
    bool readCount(std::int32_t& count, std::size_t recordSize, const char* what) {
        const std::uint8_t* bytes = in.left() >= wordBytes ? in.take(wordBytes, error) : nullptr;
        if (!bytes) {
            if (error.empty()) error = std::string("file ends before the ") + what + " count";
            return false;
        }
        count = static_cast<std::int32_t>(wordAt(bytes, order));
        if (count < 0) {
            error = "negative " + std::string(what) + " count " + std::to_string(count);
            return false;
        }
        if (static_cast<std::uint64_t>(count) > in.left() / recordSize) {
            error = std::to_string(count) + " " + what + " need " +
                    std::to_string(static_cast<std::uint64_t>(count) * recordSize) + " bytes, " +
                    std::to_string(in.left()) + " left";
            return false;
        }
        return true;
    }

    // `count` records, whose bytes readCount has checked are there, decoded a block at a time.
    template <typename Record>
    bool readRecords(std::vector<Record>& out, std::int32_t count, std::size_t recordSize,
                     Record (*decode)(const std::uint8_t*, std::endian)) {
        out.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < out.size(); i += recordsPerBlock) {
            const std::size_t n = std::min(recordsPerBlock, out.size() - i);
            const std::uint8_t* bytes = in.take(n * recordSize, error);
            if (!bytes) return false;
            for (std::size_t k = 0; k < n; ++k) out[i + k] = decode(bytes + k * recordSize, order);
        }
        return true;
    }

    ByteSource& in;
    std::endian order;
    std::string& error;
};

bool parseFrom(ByteSource& in, std::endian order, RadMesh& mesh, std::string& error) {
    mesh.clear();
    error.clear();
    bool ok = false;
    try {
        ok = Parser(in, order, error).parse(mesh);
    } catch (const std::bad_alloc&) {
        error = "too large to hold in memory";
    }
    if (!ok) mesh.clear();
    return ok;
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
    return parseRadMeshInOrder(data, size, std::endian::little, mesh, error);
}

bool parseRadMeshInOrder(const std::uint8_t* data, std::size_t size, std::endian order,
                         RadMesh& mesh, std::string& error) {
    MemorySource in(data, size);
    return parseFrom(in, order, mesh, error);
}

bool loadRadMesh(const char* path, RadMesh& mesh) {
    mesh.clear();
    std::string error;
    std::uint64_t size = 0;
    const int fd = cli::openDataFile(path, size, error);
    if (fd >= 0) {
        if (size > maxMeshFileBytes) {
            error = cli::tooLargeText(size, maxMeshFileBytes, "a mesh file");
        } else {
            FileSource in(fd, size);
            if (parseFrom(in, std::endian::little, mesh, error)) {
                ::close(fd);
                return true;
            }
        }
        ::close(fd);
    }
    std::fprintf(stderr, "quorvane: cannot load mesh %s: %s\n", path ? path : "(no name)",
                 error.c_str());
    std::fflush(stderr);
    return false;
}

}  // namespace quorvane
