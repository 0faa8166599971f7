// The generated meshes: they load with the player's loader, stay within the triangle budget,
// and every camera path flies through open space with everything it sees inside the far plane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/mesh/MeshEffect.h"
#include "effects/mesh/RadMesh.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace quorvane;

namespace {

namespace fs = std::filesystem;

// Both limits are inclusive where they are checked: a camera may come as close as 3 units to a
// triangle, and the farthest depth met may be exactly 900.
constexpr float near = 3.0f;
constexpr float far = 900.0f;
constexpr int maxTriangles = 60000;

// The order of the arguments matters: swapping them flips the sign, and with it the side a
// triangle normal points to.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The vector must not have zero length, because the result divides by it.
Vec3 normalized(const Vec3& a) { return a * (1.0f / a.length()); }

// A corner and the two edges leaving it, the form the ray test works with, so it need not subtract
// corners for each ray. The box lo to hi serves only to size the grid and fill its cells.
struct Tri {
    Vec3 a, e1, e2, normal;  // normal from the counter-clockwise order
    Vec3 lo, hi;
};

// The triangles in a uniform grid, for distance and ray queries.
class TriangleIndex {
  public:
    // Two passes are needed. The grid's size depends on the box around the whole mesh, so the
    // triangles are collected first and sorted into cells afterwards.
    explicit TriangleIndex(const RadMesh& mesh) {
        // The box starts inside out, so the first triangle replaces both corners whatever its
        // coordinates are.
        lo = {1e30f, 1e30f, 1e30f};
        hi = {-1e30f, -1e30f, -1e30f};
        for (const MeshTriangle& t : mesh.triangles) {
            const Vec3& a = mesh.vertices[t.indices[0]];
            const Vec3& b = mesh.vertices[t.indices[1]];
            const Vec3& c = mesh.vertices[t.indices[2]];
            // The box begins as the single point a, which is why the loop below takes in only b
            // and c.
            Tri tri{a, b - a, c - a, normalized(cross(b - a, c - a)), a, a};
            for (const Vec3& p : {b, c}) {
                tri.lo = {std::min(tri.lo.x, p.x), std::min(tri.lo.y, p.y),
                          std::min(tri.lo.z, p.z)};
                tri.hi = {std::max(tri.hi.x, p.x), std::max(tri.hi.y, p.y),
                          std::max(tri.hi.z, p.z)};
            }
            lo = {std::min(lo.x, tri.lo.x), std::min(lo.y, tri.lo.y), std::min(lo.z, tri.lo.z)};
            hi = {std::max(hi.x, tri.hi.x), std::max(hi.y, tri.hi.y), std::max(hi.z, tri.hi.z)};
            tris.push_back(tri);
        }
        for (int a = 0; a < 3; ++a)
            n[a] = std::max(1, static_cast<int>((at(hi, a) - at(lo, a)) / cellSize) + 1);
        // The first factor is widened so that the whole product is computed as size_t and not as
        // int.
        cells.resize(static_cast<std::size_t>(n[0]) * n[1] * n[2]);
        // A triangle is listed in every cell its box touches, even one the triangle itself misses.
        // That costs a few extra measurements but never loses a triangle.
        for (std::size_t i = 0; i < tris.size(); ++i) {
            int c0[3], c1[3];
            for (int a = 0; a < 3; ++a) {
                c0[a] = cellOf(at(tris[i].lo, a), a);
                c1[a] = cellOf(at(tris[i].hi, a), a);
            }
            for (int z = c0[2]; z <= c1[2]; ++z)
                for (int y = c0[1]; y <= c1[1]; ++y)
                    for (int x = c0[0]; x <= c1[0]; ++x)
                        cells[id(x, y, z)].push_back(static_cast<int>(i));
        }
    }

    // Distance from p to the nearest triangle, exact below `radius`.
    float distance(const Vec3& p, float radius) const {
        // Starting from the radius caps the answer: with nothing nearer, the radius itself comes
        // back. Any closer triangle has its nearest point in the cube of half-width radius around
        // p, so visiting the cells of that cube is enough. With lo.x = 0, p.x = 100 and radius 12,
        // x runs over cells 3 and 4.
        float best = radius;
        int c0[3], c1[3];
        for (int a = 0; a < 3; ++a) {
            c0[a] = cellOf(at(p, a) - radius, a);
            c1[a] = cellOf(at(p, a) + radius, a);
        }
        for (int z = c0[2]; z <= c1[2]; ++z)
            for (int y = c0[1]; y <= c1[1]; ++y)
                for (int x = c0[0]; x <= c1[0]; ++x)
                    for (int i : cells[id(x, y, z)])
                        best = std::min(best, pointTriangle(p, tris[i]));
        return best;
    }

    // Nearest triangle along the ray; -1 when none.
    int nearestHit(const Vec3& o, const Vec3& d, float& tHit) const {
        // This is the Möller-Trumbore test, run over all triangles without the grid. The distance
        // counts in lengths of d, so d must be a unit vector for tHit to be a true distance; on a
        // miss tHit stays at 1e30.
        int best = -1;
        tHit = 1e30f;
        for (std::size_t i = 0; i < tris.size(); ++i) {
            const Tri& t = tris[i];
            const Vec3 p = cross(d, t.e2);
            const float det = t.e1.dot(p);
            // A determinant near zero means the ray runs parallel to the triangle's plane. Its
            // sign is not tested, so back faces count as hits too; the camera test needs them to
            // notice an eye inside a solid.
            if (std::fabs(det) < 1e-12f) continue;
            const float inv = 1.0f / det;
            const Vec3 s = o - t.a;
            const float u = s.dot(p) * inv;
            if (u < 0 || u > 1) continue;
            const Vec3 q = cross(s, t.e1);
            const float v = d.dot(q) * inv;
            if (v < 0 || u + v > 1) continue;
            const float dist = t.e2.dot(q) * inv;
            // The small lower bound drops hits behind the origin and on it.
            if (dist > 1e-4f && dist < tHit) {
                tHit = dist;
                best = static_cast<int>(i);
            }
        }
        return best;
    }
    const Tri& triangle(int i) const { return tris[i]; }

  private:
    // The camera test searches 12 units to each side, a span of 24, so with cells of 25 it touches
    // at most two cells on each axis.
    static constexpr float cellSize = 25.0f;
    static float at(const Vec3& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }
    // Clamping puts a value on the upper face, or outside the box altogether, into the border
    // cell, so a query may start from any point.
    int cellOf(float v, int a) const {
        return std::clamp(static_cast<int>((v - at(lo, a)) / cellSize), 0, n[a] - 1);
    }
    // x varies fastest, then y, then z. With n = {4, 3, 2}, cell (1, 2, 1) is 1 + 4 * (2 + 3 * 1)
    // = 21.
    int id(int x, int y, int z) const { return x + n[0] * (y + n[1] * z); }

    static float pointTriangle(const Vec3& p, const Tri& t) {
        // Inside the prism over the triangle: the plane distance; otherwise the nearest edge.
        const Vec3 b = t.a + t.e1, c = t.a + t.e2;
        const Vec3 verts[3] = {t.a, b, c};
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const Vec3 e = verts[(k + 1) % 3] - verts[k];
            // A negative product puts p outside this edge. The normal comes from the same corner
            // order as the edges, so the test holds for either winding.
            if (cross(e, p - verts[k]).dot(t.normal) < 0) inside = false;
        }
        if (inside) return std::fabs((p - t.a).dot(t.normal));
        float best = 1e30f;
        for (int k = 0; k < 3; ++k) {
            const Vec3 e = verts[(k + 1) % 3] - verts[k];
            // f is where p projects onto the edge, 0 at its start and 1 at its end. A projection
            // at 1.3 is clamped to 1, which measures to the corner itself.
            const float f = std::clamp((p - verts[k]).dot(e) / e.dot(e), 0.0f, 1.0f);
            best = std::min(best, (p - (verts[k] + e * f)).length());
        }
        return best;
    }

    std::vector<Tri> tris;
    Vec3 lo, hi;
    int n[3];
    // Each cell holds indices into tris, and one triangle can appear in several cells.
    std::vector<std::vector<int>> cells;
};

struct MeshCase {
    const char* name;
    const char* file;
    int minPaths;
    float widestView;  // vertical field of view of the widest row that uses the file
};

class GeneratedMesh : public ::testing::TestWithParam<MeshCase> {};

TEST_P(GeneratedMesh, LoadsWithinTheBudget) {
    RadMesh mesh;
    ASSERT_TRUE(loadRadMesh(GetParam().file, mesh));
    EXPECT_GT(mesh.triangleCount, 1000);
    EXPECT_LE(mesh.triangleCount, maxTriangles);
    EXPECT_GE(static_cast<int>(mesh.cameraPaths.size()), GetParam().minPaths);
    // Colours are baked light: many distinct shades, not a handful of flat materials.
    std::vector<std::uint32_t> colours;
    // The mask drops the top byte, so two entries that differ only there count as one colour.
    for (const MeshTriangle& t : mesh.triangles) colours.push_back(t.color & 0xFFFFFF);
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_GT(colours.size(), 1000u);
}

TEST_P(GeneratedMesh, PathKeysAreUnitAndContinuous) {
    RadMesh mesh;
    ASSERT_TRUE(loadRadMesh(GetParam().file, mesh));
    for (std::size_t p = 0; p < mesh.cameraPaths.size(); ++p) {
        const auto& keys = mesh.cameraPaths[p]->keys;
        SCOPED_TRACE("path " + std::to_string(p));
        ASSERT_GE(keys.size(), 8u);
        float shortest = 1e30f, longest = 0.0f;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const Vec4& q = keys[k].orientation;
            EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4f);
            if (k == 0) continue;
            const Vec4& r = keys[k - 1].orientation;
            // q and -q are the same rotation, but blending between neighbours with a negative dot
            // product would turn the camera the long way round.
            EXPECT_GT(q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w, 0.0f) << "key " << k;
            const float step = (keys[k].position - keys[k - 1].position).length3();
            shortest = std::min(shortest, step);
            longest = std::max(longest, step);
        }
        // Keys are spread evenly, so the camera moves at an even speed.
        EXPECT_GT(shortest, 0.0f);
        EXPECT_LT(longest / shortest, 1.1f);
    }
}

TEST_P(GeneratedMesh, CamerasStayInOpenSpaceAndSeeWithinTheFarPlane) {
    RadMesh mesh;
    ASSERT_TRUE(loadRadMesh(GetParam().file, mesh));
    const TriangleIndex index(mesh);
    // Dividing by 360 and not 180 takes half the angle in radians: 91 degrees gives tan(45.5°),
    // about 1.018.
    const float th = std::tan(GetParam().widestView * 3.14159265f / 360.0f);
    for (std::size_t p = 0; p < mesh.cameraPaths.size(); ++p) {
        SCOPED_TRACE("path " + std::to_string(p));
        const CameraPath& path = *mesh.cameraPaths[p];
        float nearest = 1e30f, farthest = 0.0f;
        // A path of 8 keys gives 192 steps, so 193 eye points with both ends included, and a full
        // view at 25 of them.
        const int samples = 24 * static_cast<int>(path.keys.size());
        for (int s = 0; s <= samples; ++s) {
            CameraKey key;
            ASSERT_TRUE(cameraKeyAt(path, static_cast<double>(s) / samples, key));
            const Vec3 eye{key.position.x, key.position.y, key.position.z};
            // The search stops at 12 units. That leaves the nearest distance exact in the range
            // that decides the check, below 3.
            nearest = std::min(nearest, index.distance(eye, 4 * near));
            // Each ray is tried against every triangle, so views are cast only at every eighth
            // sample.
            if (s % 8 != 0) continue;
            // The view of the widest row, letterboxed at 2:1: its centre and corners.
            const Vec3 back = normalized(cameraBack(key.orientation));
            const Vec3 up = normalized(cameraUp(key.orientation));
            const Vec3 right = cross(up, back);
            for (int corner = 0; corner < 5; ++corner) {
                // Corner 0 is the centre. For 1 to 4, bit 0 picks right or left and bit 1 picks
                // top or bottom: 3 is top right, 4 is bottom left.
                const float sx = corner == 0 ? 0.0f : ((corner & 1) ? 2 * th : -2 * th);
                const float sy = corner == 0 ? 0.0f : ((corner & 2) ? th : -th);
                const Vec3 d = normalized(back * -1.0f + right * sx + up * sy);
                float t;
                const int hit = index.nearestHit(eye, d, t);
                ASSERT_GE(hit, 0) << "the view escapes at value "
                                  << static_cast<double>(s) / samples;
                // The first surface met faces the eye: the eye is not inside a solid.
                EXPECT_LT(index.triangle(hit).normal.dot(d), 0.0f)
                    << "inside geometry at value " << static_cast<double>(s) / samples;
                // The far plane limits depth along the view axis, not distance along the ray,
                // hence the cosine. With th = 1 a corner ray has a cosine of about 0.408, so a hit
                // 1000 units along it lies only 408 deep.
                farthest = std::max(farthest, t * d.dot(back * -1.0f));
            }
        }
        EXPECT_GE(nearest, near);
        EXPECT_LE(farthest, far);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GeneratedMesh,
                         ::testing::Values(MeshCase{"rcube23", "data/rcube23.rad", 5, 91.0f},
                                           MeshCase{"rcube20", "data/rcube20.rad", 6, 83.0f}),
                         [](const auto& test) { return std::string(test.param.name); });

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MeshGenerator, TwoRunsWriteTheSameBytes) {
    const fs::path generator = fs::path(test::buildDir()) / "tools/assets/meshes/quorvane-meshgen";
    ASSERT_TRUE(fs::exists(generator));
    const test::TempFolder scratch("radgen");
    ASSERT_TRUE(scratch.ok());
    const fs::path dir = scratch.path();
    const auto run = test::runProcess({generator.string(), dir.string()}, {}, 300);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"rcube23.rad", "rcube20.rad"}) {
        const std::string fresh = readAll(dir / name);
        // Without this check two missing files would both read as empty and pass as equal.
        EXPECT_FALSE(fresh.empty()) << name;
        // The comparison sits inside EXPECT_TRUE so that a difference does not print both files'
        // bytes.
        EXPECT_TRUE(fresh == readAll(fs::path("data") / name)) << name << " differs between runs";
    }
}

TEST(MeshGenerator, RefusesAMissingFolder) {
    const fs::path generator = fs::path(test::buildDir()) / "tools/assets/meshes/quorvane-meshgen";
    const auto run = test::runProcess({generator.string(), "/nonexistent/quorvane/data"}, {}, 300);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("rcube23.rad"), std::string::npos) << run.err;
}

}  // namespace
