/*
 * Checks how a mesh gets from disk to screen, one stage at a time. The loader tests build small
 * .rad files in memory, write or damage them, then compare the parsed mesh or the exact error
 * text. The camera tests feed hand-computed quaternions and paths to the interpolation with no
 * file involved. The drawing tests write a scene, let a MeshEffect load and render it on a real
 * OpenGL context, and compare pixels and state with predicted values. Most byte offsets and
 * expected messages rest on the one 132-byte file, so changing that file means recomputing them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "effects/mesh/MeshEffect.h"
#include "effects/mesh/RadMesh.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "support/Files.h"
#include "support/GlTestContext.h"
#include "support/Process.h"
#include "support/RadFile.h"
#include "support/TempFolder.h"

using namespace quorvane;
using quorvane::test::RadFile;

namespace {

namespace fs = std::filesystem;

// One path of two keys, three vertices, one triangle: 132 bytes.
RadFile smallFile() {
    RadFile f;
    f.paths.push_back({RadFile::key(1, 2, 3), RadFile::key(4, 5, 6)});
    f.addVertex(0, 0, 0);
    f.addVertex(1, 0, 0);
    f.addVertex(0, 1, 0);
    // The top byte 0xAB is not zero, so a loader that dropped or cleared colour bits 24..31 would
    // fail the exact comparisons below.
    f.triangles.push_back({0, 1, 2, 0xAB102030u});
    return f;
}

std::string loadAndCaptureError(const std::string& path, RadMesh& mesh, bool& ok) {
    ::testing::internal::CaptureStderr();
    // The result goes out through a reference because the return value is the captured text. Only
    // the load runs inside the capture: Google Test allows one stderr capture at a time, so
    // callers must not already hold one.
    ok = loadRadMesh(path.c_str(), mesh);
    return ::testing::internal::GetCapturedStderr();
}

bool sameVec4(const Vec4& a, const Vec4& b) {
    // Exact comparison without tolerance, meant for values that are copied or must come out
    // unrounded. A NaN component makes it false even against itself.
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

TEST(RadMeshLoader, ReadsTheSmallestUsefulFileExactly) {
    const quorvane::test::TempFolder dir("mesh");
    const RadFile f = smallFile();
    // Pins the layout the broken-file offsets depend on: 4 + 4 + 2 * 32 + 4 + 3 * 12 + 4 + 16 =
    // 132.
    ASSERT_EQ(f.bytes().size(), 132u);
    ASSERT_TRUE(f.write(dir.file("small.rad")));

    RadMesh mesh;
    bool ok = false;
    // A successful load must print nothing, so the captured text is compared with the empty
    // string.
    EXPECT_EQ(loadAndCaptureError(dir.file("small.rad"), mesh, ok), "");
    ASSERT_TRUE(ok);
    // Fatal checks on the sizes come before the indexing, since reading element 0 of an empty
    // vector is undefined.
    ASSERT_EQ(mesh.cameraPaths.size(), 1u);
    const CameraPath& path = *mesh.cameraPaths[0];
    ASSERT_EQ(path.keyCount, 2);
    ASSERT_EQ(path.keys.size(), 2u);
    // Orientations keep the scalar part first, in x, so (1, 0, 0, 0) is the identity rotation.
    EXPECT_TRUE(sameVec4(path.keys[0].orientation, Vec4(1, 0, 0, 0)));
    EXPECT_TRUE(sameVec4(path.keys[0].position, Vec4(1, 2, 3, 0)));
    EXPECT_TRUE(sameVec4(path.keys[1].position, Vec4(4, 5, 6, 0)));
    ASSERT_EQ(mesh.vertexCount, 3);
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.vertices[1].x, 1.0f);
    EXPECT_EQ(mesh.vertices[2].y, 1.0f);
    ASSERT_EQ(mesh.triangleCount, 1);
    EXPECT_EQ(mesh.triangles[0].indices[2], 2);
    EXPECT_EQ(mesh.triangles[0].color, 0xAB102030u);
}

TEST(RadMeshLoader, FileWithoutPathsOrTrianglesLoads) {
    const quorvane::test::TempFolder dir("mesh");
    RadFile noPaths = smallFile();
    noPaths.paths.clear();
    RadFile noTriangles = smallFile();
    noTriangles.triangles.clear();
    ASSERT_TRUE(noPaths.write(dir.file("nopaths.rad")));
    ASSERT_TRUE(noTriangles.write(dir.file("notriangles.rad")));

    RadMesh mesh;
    bool ok = false;
    EXPECT_EQ(loadAndCaptureError(dir.file("nopaths.rad"), mesh, ok), "");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(mesh.cameraPaths.empty());
    EXPECT_EQ(mesh.triangleCount, 1);

    // The same mesh is loaded again on purpose: its path list must go from none to one and its
    // triangle count from 1 to 0, so nothing may linger from the first load.
    EXPECT_EQ(loadAndCaptureError(dir.file("notriangles.rad"), mesh, ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(mesh.cameraPaths.size(), 1u);
    EXPECT_EQ(mesh.triangleCount, 0);
    EXPECT_TRUE(mesh.triangles.empty());
}

// One row of the damage table. The name serves both as the file name stem and as the trace shown
// on failure, so it must be unique and valid in a path.
struct BrokenFile {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;  // part of the stderr line
};

std::vector<std::uint8_t> truncated(std::size_t n) {
    auto b = smallFile().bytes();
    // Expects n to be at most 132; a larger n would pad the file with zero bytes instead of
    // cutting it.
    b.resize(n);
    return b;
}

std::vector<std::uint8_t> withInt(std::size_t offset, std::int32_t v) {
    auto b = smallFile().bytes();
    std::vector<std::uint8_t> w;
    test::appendInt(w, v);
    // Overwrites the word in place and keeps the file's length. std::copy checks no bounds, so the
    // offset plus four must not pass the end of the file, which makes 128 the last usable offset.
    std::copy(w.begin(), w.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    return b;
}

TEST(RadMeshLoader, RejectsBrokenFilesWithOneLineNamingTheFile) {
    // Offsets in the 132-byte file: path count 0, key count 4, keys 8..71, vertex count 72,
    // vertices 76..111, triangle count 112, triangle 116..131.
    const std::int32_t huge = std::numeric_limits<std::int32_t>::max();
    auto trailing = smallFile().bytes();
    trailing.push_back(0);
    // The byte counts follow from the offsets: a cut at 50 leaves 50 - 8 = 42 bytes for the keys,
    // a cut at 80 leaves 80 - 76 = 4 for the vertices. The huge counts catch size arithmetic in 32
    // bits: 268435456 triangles * 16 is exactly 2 to the power 32 and would wrap to 0, passing as
    // if nothing were needed. Offset 124 is the third index of the triangle, where 3 is the first
    // value out of range for three vertices.
    const std::vector<BrokenFile> cases = {
        {"empty", {}, "before the camera paths count"},
        {"cut-in-path-count", truncated(2), "before the camera paths count"},
        {"cut-in-key-count", truncated(6), "1 camera paths need 4 bytes, 2 left"},
        {"cut-in-keys", truncated(50), "2 keys of camera path 0 need 64 bytes, 42 left"},
        {"cut-before-vertices", truncated(72), "before the vertices count"},
        {"cut-in-vertices", truncated(80), "3 vertices need 36 bytes, 4 left"},
        {"cut-before-triangles", truncated(112), "before the triangles count"},
        {"cut-in-triangle", truncated(131), "1 triangles need 16 bytes, 15 left"},
        {"negative-paths", withInt(0, -1), "negative camera paths count -1"},
        {"negative-keys", withInt(4, -5), "negative keys of camera path 0 count -5"},
        {"negative-vertices", withInt(72, -3), "negative vertices count -3"},
        {"negative-triangles", withInt(112, std::numeric_limits<std::int32_t>::min()),
         "negative triangles count"},
        {"huge-paths", withInt(0, huge), "2147483647 camera paths need"},
        {"huge-keys", withInt(4, 1000000000), "1000000000 keys of camera path 0 need"},
        {"huge-vertices", withInt(72, huge), "2147483647 vertices need 25769803764 bytes"},
        {"huge-triangles", withInt(112, 268435456), "268435456 triangles need"},
        {"index-past-end", withInt(124, 3), "triangle 0 uses vertex 3 of 3"},
        {"negative-index", withInt(116, -1), "triangle 0 uses vertex -1 of 3"},
        {"trailing-byte", trailing, "1 bytes after the last triangle"},
    };
    const quorvane::test::TempFolder dir("mesh");
    for (const BrokenFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".rad");
        ASSERT_TRUE(test::writeFile(path, c.bytes));
        RadMesh mesh;
        bool ok = true;
        const std::string err = loadAndCaptureError(path, mesh, ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // Exactly one newline means one message per failure, with no follow-up errors from later
        // stages of the parse.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // A failed load must leave an empty mesh, even where the damage sits behind sections that
        // parsed well, as with the trailing byte.
        EXPECT_TRUE(mesh.cameraPaths.empty());
        EXPECT_TRUE(mesh.vertices.empty());
        EXPECT_TRUE(mesh.triangles.empty());
        EXPECT_EQ(mesh.vertexCount, 0);
        EXPECT_EQ(mesh.triangleCount, 0);
    }
}

TEST(RadMeshLoader, MissingFileAndWhatIsNoFileAreReported) {
    const quorvane::test::TempFolder dir("mesh");
    const struct {
        const char* name;
        test::NotAFile kind;
        bool missing;
        const char* reason;
    } cases[] = {
        {"missing.rad", test::NotAFile::Folder, true, "no such file"},
        {"folder.rad", test::NotAFile::Folder, false, "a folder, not a file"},
        // Nothing writes to it: opening it to read would wait for ever.
        {"pipe.rad", test::NotAFile::NamedPipe, false, "a named pipe, not a file"},
        {"zero.rad", test::NotAFile::Device, false, "a device, not a file"},
        {"loop.rad", test::NotAFile::LinkLoop, false, "a loop of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // The missing row creates nothing, so its kind is only there to fill the field.
        if (!c.missing) {
            ASSERT_TRUE(test::makeNotAFile(path, c.kind));
        }
        RadMesh mesh;
        bool ok = true;
        const std::string err = loadAndCaptureError(path, mesh, ok);
        EXPECT_FALSE(ok);
        // The whole line is compared, not a part of it, so the prefix, the path, the reason and
        // the single newline are all fixed here.
        EXPECT_EQ(err, "quorvane: cannot load mesh " + path + ": " + c.reason + "\n");
    }
}

// Every 4-byte word of a .rad file with its bytes reversed: the file as a machine of the other
// byte order would write it with memcpy.
std::vector<std::uint8_t> wordsSwapped(std::vector<std::uint8_t> bytes) {
    // A non-fatal check, because the fatal kind needs a function returning void. Left-over bytes
    // of an incomplete last word would stay as they are.
    EXPECT_EQ(bytes.size() % 4, 0u);
    // Swapping outer and inner pairs reverses each word: 02 00 00 00 becomes 00 00 00 02. Writing
    // the bound as i + 4 <= size avoids the unsigned underflow that size - 4 would give on short
    // input.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

// Stricter than == for zeros, since 0 and -0 differ in their bits, and looser for NaN, since equal
// NaN patterns match.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Both meshes hold the very same values, bit for bit.
void expectSameMesh(const RadMesh& a, const RadMesh& b) {
    // A fatal failure in here leaves only this function; the calling test goes on with its next
    // statement.
    ASSERT_EQ(a.cameraPaths.size(), b.cameraPaths.size());
    for (std::size_t p = 0; p < a.cameraPaths.size(); ++p) {
        const auto& ka = a.cameraPaths[p]->keys;
        const auto& kb = b.cameraPaths[p]->keys;
        ASSERT_EQ(ka.size(), kb.size());
        // Compares the raw memory of all keys at once, which holds only while CameraKey has no
        // padding, because padding bytes would be compared too.
        EXPECT_EQ(std::memcmp(ka.data(), kb.data(), ka.size() * sizeof(CameraKey)), 0) << p;
    }
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        // Compared field by field, so only x, y and z decide whether two vertices match.
        ASSERT_TRUE(sameBits(a.vertices[i].x, b.vertices[i].x) &&
                    sameBits(a.vertices[i].y, b.vertices[i].y) &&
                    sameBits(a.vertices[i].z, b.vertices[i].z))
            << "vertex " << i;
    }
    ASSERT_EQ(a.triangles.size(), b.triangles.size());
    EXPECT_EQ(std::memcmp(a.triangles.data(), b.triangles.data(),
                          a.triangles.size() * sizeof(MeshTriangle)),
              0);
}

// The parser reads the file's words in the order it is told, never in the machine's: the same
// mesh with every word's bytes reversed reads the same as big-endian, and a machine's order
// that crept in would spoil one of the two, whichever the machine.
TEST(RadMeshLoader, ReadsTheSameValuesInEitherByteOrder) {
    const auto little = smallFile().bytes();
    const auto big = wordsSwapped(little);
    RadMesh fromLittle, fromBig, expected;
    std::string error;
    ASSERT_TRUE(parseRadMesh(little.data(), little.size(), expected, error)) << error;
    ASSERT_TRUE(
        parseRadMeshInOrder(little.data(), little.size(), std::endian::little, fromLittle, error))
        << error;
    ASSERT_TRUE(parseRadMeshInOrder(big.data(), big.size(), std::endian::big, fromBig, error))
        << error;
    expectSameMesh(fromLittle, expected);
    expectSameMesh(fromBig, expected);
    EXPECT_EQ(fromBig.triangles[0].color, 0xAB102030u);
    EXPECT_EQ(fromBig.cameraPaths[0]->keys[1].position.y, 5.0f);
    // The order matters: the little-endian file read as big-endian counts 16777216 paths.
    RadMesh wrong;
    EXPECT_FALSE(parseRadMeshInOrder(little.data(), little.size(), std::endian::big, wrong, error));
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the count. The first word 01 00 00 00 read from the other end is
    // 0x01000000, which is 16777216.
    EXPECT_EQ(error.rfind("16777216 camera paths need", 0), 0u) << error;

    // The piece's own meshes, as the generator wrote them, read the same both ways.
    for (const char* name : {"rcube23.rad", "rcube20.rad"}) {
        SCOPED_TRACE(name);
        const std::string path = test::buildDir() + "/data/" + name;
        const auto file = test::readFile(path);
        ASSERT_FALSE(file.empty());
        RadMesh loaded, swapped;
        ASSERT_TRUE(loadRadMesh(path.c_str(), loaded));
        const auto other = wordsSwapped(file);
        ASSERT_TRUE(
            parseRadMeshInOrder(other.data(), other.size(), std::endian::big, swapped, error))
            << error;
        // Keeps the comparison below from passing trivially on two empty meshes.
        EXPECT_GT(loaded.triangleCount, 1000);
        expectSameMesh(loaded, swapped);
    }
}

TEST(RadMeshLoader, ALoadReplacesWhatTheMeshHeld) {
    const quorvane::test::TempFolder dir("mesh");
    ASSERT_TRUE(smallFile().write(dir.file("small.rad")));
    // Cut at 80 bytes, the file fails in the vertices, after its camera path has been read in
    // full. A loader that filled the caller's mesh as it went would leave that path behind.
    ASSERT_TRUE(test::writeFile(dir.file("bad.rad"), truncated(80)));
    RadMesh mesh;
    bool ok = false;
    loadAndCaptureError(dir.file("small.rad"), mesh, ok);
    ASSERT_TRUE(ok);
    loadAndCaptureError(dir.file("bad.rad"), mesh, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(mesh.cameraPaths.empty());
    EXPECT_EQ(mesh.triangleCount, 0);
}

// --- camera along a path ---

TEST(MeshCamera, SlerpOfEqualKeysReturnsTheKey) {
    // Equal keys have a dot product of 1 and thus an angle of 0, where the arc formula divides by
    // sin 0. Both quaternions have squares that sum to exactly 1, so the result can be compared
    // without tolerance.
    for (const Vec4& q : {Vec4(1, 0, 0, 0), Vec4(0.5f, 0.5f, 0.5f, 0.5f)}) {
        for (float t : {0.0f, 0.3f, 1.0f}) {
            EXPECT_TRUE(sameVec4(slerp(q, q, t), q));
        }
    }
}

TEST(MeshCamera, SlerpFollowsTheArc) {
    const float h = std::sqrt(0.5f);
    // Halfway between the identity and a quarter turn about z is an eighth turn.
    const Vec4 mid = slerp(Vec4(1, 0, 0, 0), Vec4(h, 0, 0, h), 0.5f);
    // A quaternion holds half the angle of its turn: an eighth turn is 45 degrees, so its parts
    // are the cosine and sine of 22.5 degrees, or pi / 8.
    EXPECT_NEAR(mid.x, std::cos(static_cast<float>(M_PI) / 8), 1e-6);
    EXPECT_NEAR(mid.w, std::sin(static_cast<float>(M_PI) / 8), 1e-6);
    // A negative dot product is not flipped: the longer arc, through (a + b) scaled.
    const Vec4 longer = slerp(Vec4(1, 0, 0, 0), Vec4(-0.6f, 0.8f, 0, 0), 0.5f);
    // The sum of the keys is (0.4, 0.8) with length 0.894, which scales to (0.447, 0.894).
    // Flipping the second key first would give x = 0.894 instead.
    EXPECT_NEAR(longer.x, 0.4472136, 1e-5);
    EXPECT_NEAR(longer.y, 0.8944272, 1e-5);
    // A dot product beyond 1 (unnormalised keys) has no angle: linear.
    const Vec4 linear = slerp(Vec4(2, 0, 0, 0), Vec4(2, 1, 0, 0), 0.25f);
    // The result is not normalised either: x stays 2 and y is a quarter of the way from 0 to 1.
    EXPECT_FLOAT_EQ(linear.x, 2.0f);
    EXPECT_FLOAT_EQ(linear.y, 0.25f);
}

CameraPath pathAlongX(int keys) {
    CameraPath p;
    for (int i = 0; i < keys; ++i) {
        // Key i sits at x = i, so an interpolated x reads directly as the position along the path,
        // counted in keys.
        p.keys.push_back({Vec4(1, 0, 0, 0), Vec4(static_cast<float>(i), 0, 0, 0)});
    }
    // The count is stored apart from the vector and must be set to match it.
    p.keyCount = keys;
    return p;
}

TEST(MeshCamera, ValueChoosesTheKey) {
    const CameraPath five = pathAlongX(5);
    struct Case {
        double value;
        float x;
    };
    // Four times this value is just under 4, but rounds to 4 once narrowed to float. It guards the
    // top of the range, where choosing key 4 as the start would make key 5, past the end, its
    // neighbour.
    const double justBelowOne = std::nextafter(1.0, 0.0);
    // With five keys the value is scaled by 4: 0.125 gives 0.5, halfway from key 0 to key 1.
    // Values outside 0..1 stop at the end keys, and NaN must give the first key rather than an
    // arbitrary index.
    for (const Case& c :
         {Case{0.5, 2.0f}, Case{0.0, 0.0f}, Case{-0.5, 0.0f}, Case{0.125, 0.5f}, Case{1.0, 4.0f},
          Case{7.0, 4.0f}, Case{justBelowOne, 4.0f}, Case{std::nan(""), 0.0f}}) {
        SCOPED_TRACE(c.value);
        CameraKey key;
        ASSERT_TRUE(cameraKeyAt(five, c.value, key));
        EXPECT_FLOAT_EQ(key.position.x, c.x);
        EXPECT_TRUE(sameVec4(key.orientation, Vec4(1, 0, 0, 0)));
    }
    // Exactly on key 2: g = 2, f = 0.
    CameraKey key;
    cameraKeyAt(five, 0.5, key);
    EXPECT_EQ(key.position.x, 2.0f);
}

TEST(MeshCamera, PathsOfOneOrNoKey) {
    const CameraPath one = pathAlongX(1);
    // With a single key there is no neighbour to blend with, so every value must return that key.
    // With none there is nothing to return, and the call reports false.
    for (double v : {-1.0, 0.0, 0.5, 1.0, 3.0}) {
        CameraKey key;
        ASSERT_TRUE(cameraKeyAt(one, v, key));
        EXPECT_EQ(key.position.x, 0.0f);
    }
    CameraKey key;
    EXPECT_FALSE(cameraKeyAt(pathAlongX(0), 0.5, key));
}

TEST(MeshCamera, ColumnsOfTheQuaternion) {
    // Identity: up y, backward z.
    Vec3 up = cameraUp(Vec4(1, 0, 0, 0));
    Vec3 back = cameraBack(Vec4(1, 0, 0, 0));
    EXPECT_EQ(up.y, 1.0f);
    EXPECT_EQ(back.z, 1.0f);
    // A quarter turn about y: backward becomes +x, so the camera looks along -x.
    const float h = std::sqrt(0.5f);
    back = cameraBack(Vec4(h, 0, h, 0));
    // The backward direction is the third column of the rotation matrix; its x is twice the
    // product of the scalar and y parts here, 2 * h * h = 1.
    EXPECT_NEAR(back.x, 1.0f, 1e-6);
    EXPECT_NEAR(back.z, 0.0f, 1e-6);
    up = cameraUp(Vec4(h, 0, h, 0));
    EXPECT_NEAR(up.y, 1.0f, 1e-6);
}

TEST(MeshEffectPaths, PathIndexIsTakenModuloThePathCount) {
    const quorvane::test::TempFolder dir("mesh");
    RadFile f = smallFile();
    f.paths = {{RadFile::key(0, 0, 0)}, {RadFile::key(1, 0, 0)}, {RadFile::key(2, 0, 0)}};
    ASSERT_TRUE(f.write(dir.file("three.rad")));
    const MeshEffect effect(dir.file("three.rad").c_str());
    ASSERT_EQ(effect.getMesh().cameraPaths.size(), 3u);
    // The low byte picks the path: 4 modulo 3 is 1. Comparing addresses also shows that the effect
    // hands out the mesh's own path and not a copy.
    EXPECT_EQ(effect.selectPath(0x4b04), effect.getMesh().cameraPaths[1].get());
    EXPECT_EQ(effect.selectPath(0x4b02), effect.getMesh().cameraPaths[2].get());
    // Bits above 7 are the field of view, not the path.
    EXPECT_EQ(effect.selectPath(0xff00), effect.getMesh().cameraPaths[0].get());
}

// --- drawing on a real context ---

class MeshDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        QUORVANE_REQUIRE_GL(gl);
        beginFrame();
    }

    // Renders `effect` with `settings` and `value` into a cleared frame.
    void draw(MeshEffect& effect, std::uint32_t settings, double value) {
        EffectState s;
        s.settings = settings;
        s.value = value;
        effect.render(s);
        // Read before the grab, so an error raised while fetching the pixels is not blamed on the
        // effect.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        gl.grab();
    }

    // The size gives the 4:3 aspect that the predicted pixels and the projection values below are
    // computed with.
    test::GlTestContext gl{200, 150};
    const quorvane::test::TempFolder dir{"mesh"};
};

// A triangle 10 units in front of a camera at the origin spans x -4..4 and y -3..3; with a
// vertical field of view of 90 degrees and aspect 4:3 that is -0.3..0.3 in both directions.
TEST_F(MeshDrawing, OneTriangleCoversThePredictedPixels) {
    RadFile f;
    // Path 0 looks along -z; path 1 ends at the origin looking along -x.
    f.paths.push_back({RadFile::key(0, 0, 0)});
    const float h = std::sqrt(0.5f);
    f.paths.push_back({{{h, 0, h, 0}, {0, 0, 5, 0}}, {{h, 0, h, 0}, {0, 0, -5, 0}}});
    // In front of path 0, counter-clockwise towards the camera, colour bits 24..31 ignored.
    f.addVertex(-4, -3, -10);
    f.addVertex(4, -3, -10);
    f.addVertex(0, 3, -10);
    f.triangles.push_back({0, 1, 2, 0xAAFF8040u});
    // A larger clockwise one behind it: culled.
    f.addVertex(-12, -8, -20);
    f.addVertex(0, 8, -20);
    f.addVertex(12, -8, -20);
    f.triangles.push_back({3, 4, 5, 0x00FF00u});
    // In front of path 1 (screen right is -z there).
    f.addVertex(-10, -3, 4);
    f.addVertex(-10, -3, -4);
    f.addVertex(-10, 3, 0);
    // Neither view sees the other's triangle. From path 0 the nearest corner projects to x = -10 /
    // (4 * 4/3) = -1.875, well outside -1..1, so each expected colour can only come from its own
    // view.
    f.triangles.push_back({6, 7, 8, 0x0000FFu});
    ASSERT_TRUE(f.write(dir.file("scene.rad")));
    MeshEffect effect(dir.file("scene.rad").c_str());

    struct View {
        std::uint32_t settings;
        double value;
        test::Rgb color;
    };
    // Field of view 90 = 0x5a; path 1 at value 0.5 is between its keys, at the origin.
    for (const View& v : {View{0x5a00, 0.0, {255, 128, 64}}, View{0x5a01, 0.5, {0, 0, 255}}}) {
        SCOPED_TRACE(v.settings);
        // Without this the second view would be drawn over the colours and depths of the first.
        gl.clear();
        draw(effect, v.settings, v.value);
        const test::Rgb black{0, 0, 0};
        EXPECT_EQ(gl.pixelAtNdc(0.0f, 0.0f), v.color);
        // At y = -0.27 the triangle reaches 0.285 to each side, so both lower samples lie just
        // inside its edges.
        EXPECT_EQ(gl.pixelAtNdc(-0.25f, -0.27f), v.color);
        EXPECT_EQ(gl.pixelAtNdc(0.25f, -0.27f), v.color);
        EXPECT_EQ(gl.pixelAtNdc(0.0f, 0.27f), v.color);
        // Just below the lower edge at -0.3, but inside the outline of the larger triangle, which
        // reaches down to -8 / 20 = -0.4. In the first view this pixel turns green if culling
        // fails.
        EXPECT_EQ(gl.pixelAtNdc(0.0f, -0.33f), black);
        // At y = 0.2 the triangle is only 0.05 wide to each side. An upside-down picture would
        // fill this sample and the next one.
        EXPECT_EQ(gl.pixelAtNdc(0.2f, 0.2f), black);
        EXPECT_EQ(gl.pixelAtNdc(-0.2f, 0.2f), black);
        EXPECT_EQ(gl.pixelAtNdc(-0.6f, -0.5f), black);
        EXPECT_EQ(gl.pixelAtNdc(0.35f, 0.0f), black);
        // Culling and the depth test stay on for whatever draws next.
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
}

TEST_F(MeshDrawing, WithoutTrianglesOnlyTheCameraIsSet) {
    RadFile f = smallFile();
    f.triangles.clear();
    ASSERT_TRUE(f.write(dir.file("empty.rad")));
    MeshEffect effect(dir.file("empty.rad").c_str());
    draw(effect, 0x5a00, 0.0);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // 90 degrees vertically at aspect 4:3.
    EXPECT_NEAR(projection[5], 1.0f, 1e-5);
    EXPECT_NEAR(projection[0], 0.75f, 1e-5);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    for (int y = 0; y < gl.height(); y += 10) {
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        for (int x = 0; x < gl.width(); x += 10) ASSERT_EQ(gl.pixel(x, y), (test::Rgb{0, 0, 0}));
    }
}

TEST_F(MeshDrawing, NoPathNoKeyOrNoFileDrawsNothingAndTouchesNothing) {
    RadFile noPaths = smallFile();
    noPaths.paths.clear();
    RadFile keyless = smallFile();
    keyless.paths = {{}};
    ASSERT_TRUE(noPaths.write(dir.file("nopaths.rad")));
    ASSERT_TRUE(keyless.write(dir.file("keyless.rad")));
    // The literals are turned into strings so that the comparison with "missing.rad" below looks
    // at the text and not at pointers.
    for (const std::string name : {"nopaths.rad", "keyless.rad", "missing.rad"}) {
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        // The mesh is loaded in the constructor, so the capture has to surround this line to catch
        // the loader's message.
        MeshEffect effect(dir.file(name).c_str());
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Having no path or no key is valid and silent; only the missing file may print something.
        EXPECT_EQ(err.empty(), name != "missing.rad") << err;
        // Puts the OpenGL state back to its start for each file, so the checks below see only what
        // this draw changed.
        beginFrame();
        draw(effect, 0x5a00, 0.5);
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        // Still the identity projection. Had the camera been set for 90 degrees, this entry would
        // be 0.75.
        EXPECT_EQ(projection[0], 1.0f);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(gl.pixelAtNdc(0.1f, 0.1f), (test::Rgb{0, 0, 0}));
    }
}
