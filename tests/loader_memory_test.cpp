// What the loaders allocate for files that promise more than they hold: a picture's rows take
// memory as their data arrives, and a mesh or a music file over its limit, or one whose first
// bytes already say it is no such file, is refused before it is read whole. Every allocation of
// this program through operator new is counted, and each case looks at the most held at once
// while its loader ran.
#include <gtest/gtest.h>
#include <malloc.h>
#include <png.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "app/DemoMusic.h"
#include "effects/mesh/RadMesh.h"
#include "image/Image.h"
#include "platform/SoundFile.h"
#include "support/Files.h"
#include "support/PictureFiles.h"
#include "support/TempFolder.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

[[maybe_unused]] void counted(void* p) {
    const std::size_t now = liveBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// ThreadSanitizer's runtime defines the allocation operators itself, and they cannot be
// replaced there: the tests then skip.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVANE_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUORVANE_TSAN 1
#endif

#if !defined(QUORVANE_TSAN)
// These replacements pair malloc with free themselves; GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// All out of line, so the compiler does not pair an inlined new with free().
[[gnu::noinline]] void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    counted(p);
    return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (!p) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// The other forms too (libjpeg's callers use the nothrow one): under AddressSanitizer each form
// left to the runtime would be freed here by a function it did not allocate with.
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    void* p = std::malloc(n ? n : 1);
    if (p) counted(p);
    return p;
}
[[gnu::noinline]] void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
    return operator new(n, tag);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept { operator delete(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
#pragma GCC diagnostic pop
#endif

using namespace quorvane;

namespace {

constexpr std::uint64_t oneGiB = 1ull << 30;
// Far less than any of the limits: what a refusal from the header or the size may cost.
constexpr std::size_t littleBytes = 1 << 20;

// The most bytes held at once while `load` ran, beyond what was held before.
std::size_t peakDuring(const std::function<void()>& load) {
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    load();
    return peakBytes.load() - before;
}

struct MemoryCase {
    const char* name;
    std::function<bool(const std::string&)> make;         // writes the file at the path
    std::function<std::string(const std::string&)> load;  // the loader's refusal, "" if none
    std::string reason;                                   // part of the refusal
};

std::string loadPicture(const std::string& path) {
    Image image;
    return image.load(path.c_str()) ? "" : image.error;
}

std::string loadMesh(const std::string& path) {
    RadMesh mesh;
    testing::internal::CaptureStderr();
    const bool ok = loadRadMesh(path.c_str(), mesh);
    const std::string said = testing::internal::GetCapturedStderr();
    return ok ? "" : said;
}

std::string readMusic(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    return platform::readMusicFile(path, bytes, error) ? "" : error;
}

const MemoryCase memoryCases[] = {
    // 334 bytes on disk; believed, 1 GiB.
    {"PngPromisingAGigabyte",
     [](const std::string& p) { return test::writeShortPngFile(p + ".png", 16384, 16384, 4); },
     [](const std::string& p) { return loadPicture(p + ".png"); },
     "16384 x 16384 pixels, more than the 16777216 (4096 x 4096) a picture may have"},
    // Within the pixel budget: the four rows that came are all it holds.
    {"PngWithFourRowsOf4096",
     [](const std::string& p) { return test::writeShortPngFile(p + ".png", 4096, 4096, 4); },
     [](const std::string& p) { return loadPicture(p + ".png"); }, "picture data lost"},
    {"JpegWithSixteenRowsOf4096",
     [](const std::string& p) {
         return test::writeJpegFile(p + ".jpg", 16, 16, 3,
                                    std::vector<std::uint8_t>(16 * 16 * 3, 128)) &&
                test::setJpegSize(p + ".jpg", 4096, 4096);
     },
     [](const std::string& p) { return loadPicture(p + ".jpg"); }, "picture data lost"},
    {"MeshOfAGigabyte", [](const std::string& p) { return test::makeSparseFile(p, oneGiB); },
     loadMesh, "1073741824 bytes, more than the 67108864 (64 MiB) a mesh file may have"},
    // Within the limit, but its counts promise 12 bytes: the rest is refused unread.
    {"MeshOf60MiBOfNothing",
     [](const std::string& p) { return test::makeSparseFile(p, 60ull << 20); }, loadMesh,
     "62914548 bytes after the last triangle"},
    {"MusicOfAGigabyte", [](const std::string& p) { return test::makeSparseFile(p, oneGiB); },
     readMusic, "1073741824 bytes, more than the 67108864 (64 MiB) a music file may have"},
    {"MusicOf60MiBOfNothing",
     [](const std::string& p) { return test::makeSparseFile(p, 60ull << 20); }, readMusic,
     "not an OGG file (it does not begin with an Ogg page)"},
};

class LoaderMemory : public ::testing::TestWithParam<MemoryCase> {};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

TEST_P(LoaderMemory, RefusesWithoutHoldingWhatTheFilePromises) {
#if defined(QUORVANE_TSAN)
    GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
    const MemoryCase& c = GetParam();
    const test::TempFolder folder("loader-memory");
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.file("file");
    ASSERT_TRUE(c.make(path));
    std::string refusal;
    const std::size_t peak = peakDuring([&] { refusal = c.load(path); });
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    EXPECT_LT(peak, littleBytes) << refusal;
}

INSTANTIATE_TEST_SUITE_P(Files, LoaderMemory, ::testing::ValuesIn(memoryCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The player's own reading of the music goes the same way.
TEST(LoaderMemory, ThePlayersMusicOfAGigabyteIsRefusedUnread) {
#if defined(QUORVANE_TSAN)
    GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
    const test::TempFolder folder("loader-memory");
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.file("quorvane.ogg");
    ASSERT_TRUE(test::makeSparseFile(path, oneGiB));
    DemoMusic music(path);
    EXPECT_LT(peakDuring([&] { music.readMusicFile(); }), littleBytes);
    EXPECT_FALSE(music.hasMusic());
}

// The counter sees a loader's allocations: a picture that loads is counted whole.
TEST(LoaderMemory, ALoadedPictureIsCounted) {
#if defined(QUORVANE_TSAN)
    GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
    const test::TempFolder folder("loader-memory");
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.file("grey.png");
    ASSERT_TRUE(test::writePngFile(path, 1024, 1024, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                                   std::vector<int>(1024 * 1024 * 4, 7)));
    Image image;
    const std::size_t peak = peakDuring([&] { ASSERT_TRUE(image.load(path.c_str())); });
    EXPECT_GE(peak, 1024u * 1024u * 4u);
}
