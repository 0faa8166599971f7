#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

// Builds the bytes of a .rad mesh file for tests and benchmarks.
struct RadFile {
    struct Key {
        float orientation[4];  // w, x, y, z
        float position[4];     // x, y, z, spare
    };
    struct Triangle {
        std::int32_t a, b, c;
        std::uint32_t color;
    };

    std::vector<std::vector<Key>> paths;
    std::vector<float> vertices;  // x, y, z per vertex
    std::vector<Triangle> triangles;

    void addVertex(float x, float y, float z);
    // A key at `position` looking along -z with y up (the identity orientation).
    static Key key(float x, float y, float z);

    std::vector<std::uint8_t> bytes() const;
    // Writes the bytes, or `raw` as given, to `path`; false when the file cannot be written.
    bool write(const std::string& path) const;
    static bool writeRaw(const std::string& path, const std::vector<std::uint8_t>& raw);
};

// Appends little-endian 32-bit values to a byte buffer (for hand-made broken files).
void appendInt(std::vector<std::uint8_t>& out, std::int32_t v);
void appendFloat(std::vector<std::uint8_t>& out, float v);

}  // namespace quorvane::test
