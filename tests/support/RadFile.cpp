/*
 * Serialises paths of keys, vertices and triangles into one byte buffer and writes it to disk. The
 * buffer has three sections in fixed order, each led by its element count, and every number goes
 * through appendInt, so all fields are four bytes.
 */
#include "RadFile.h"

#include <cstdio>
#include <cstring>

namespace quorvane::test {

void appendInt(std::vector<std::uint8_t>& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    // Shifting takes the low byte first whatever the host's byte order: 1 becomes 01 00 00 00.
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(u >> s));
}

void appendFloat(std::vector<std::uint8_t>& out, float v) {
    std::int32_t bits;
    // Copies the bit pattern without converting the value, so 1.0f is stored as 00 00 80 3f.
    std::memcpy(&bits, &v, 4);
    appendInt(out, bits);
}

void RadFile::addVertex(float x, float y, float z) { vertices.insert(vertices.end(), {x, y, z}); }

RadFile::Key RadFile::key(float x, float y, float z) {
    return {{1.0f, 0.0f, 0.0f, 0.0f}, {x, y, z, 0.0f}};
}

std::vector<std::uint8_t> RadFile::bytes() const {
    std::vector<std::uint8_t> out;
    appendInt(out, static_cast<std::int32_t>(paths.size()));
    for (const auto& path : paths) {
        appendInt(out, static_cast<std::int32_t>(path.size()));
        for (const Key& k : path) {
            for (float f : k.orientation) appendFloat(out, f);
            for (float f : k.position) appendFloat(out, f);
        }
    }
    // The count is in vertices, not floats: nine floats give 3.
    appendInt(out, static_cast<std::int32_t>(vertices.size() / 3));
    for (float f : vertices) appendFloat(out, f);
    appendInt(out, static_cast<std::int32_t>(triangles.size()));
    for (const Triangle& t : triangles) {
        appendInt(out, t.a);
        appendInt(out, t.b);
        appendInt(out, t.c);
        appendInt(out, static_cast<std::int32_t>(t.color));
    }
    return out;
}

bool RadFile::write(const std::string& path) const { return writeRaw(path, bytes()); }

bool RadFile::writeRaw(const std::string& path, const std::vector<std::uint8_t>& raw) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(raw.data(), 1, raw.size(), f) == raw.size();
    // Closing comes first so it happens even after a short write; a failed final flush also
    // returns false.
    return std::fclose(f) == 0 && ok;
}

}  // namespace quorvane::test
