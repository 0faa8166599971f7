// The player with one data file damaged, too large, or not a file at all: what a person sees
// on stderr, one line naming the file and the cause, and how the run ends. Without a picture
// or a mesh the piece goes on without that element and ends by itself (0); without its music
// the player shows its message and ends with 1. Nothing is waited on: a named pipe in place of
// a file, which nothing writes to, is refused at once and the run ends in its usual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "effects/mesh/RadMesh.h"
#include "support/Files.h"
#include "support/PictureFiles.h"
#include "support/PlayerWindow.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace quorvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t oneGiB = 1ull << 30;
const std::string musicMessage = "Could not create the music stream!";

std::string built(const std::string& name) { return test::buildDir() + "/data/" + name; }

// The first `keep` bytes of the generated file `name`.
std::vector<std::uint8_t> cutShort(const std::string& name, std::size_t keep) {
    auto bytes = test::readFile(built(name));
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// The generated JPEG `name` with 8 bytes of 0xFF (stuffed, as the format wants) in the middle
// of its picture data: a run of 1 bits that is no code at all.
std::vector<std::uint8_t> withBadCode(const std::string& name) {
    auto bytes = test::readFile(built(name));
    for (std::size_t i = 0, at = bytes.size() / 2; i < 8; ++i, at += 2) {
        bytes[at] = 0xFF;
        bytes[at + 1] = 0x00;
    }
    return bytes;
}

std::string meshReason(const std::vector<std::uint8_t>& bytes) {
    RadMesh mesh;
    std::string error;
    EXPECT_FALSE(parseRadMesh(bytes.data(), bytes.size(), mesh, error));
    return error;
}

struct BadDataCase {
    const char* name;
    const char* file;                                   // in data/
    std::function<bool(const std::string& path)> make;  // puts the bad file at `path`
    std::function<std::vector<std::string>()> lines;    // the whole of stderr
    int exitCode;
};

void PrintTo(const BadDataCase& c, std::ostream* os) { *os << c.name; }

std::function<bool(const std::string&)> notAFile(test::NotAFile kind) {
    return [kind](const std::string& path) { return test::makeNotAFile(path, kind); };
}
std::function<bool(const std::string&)> sparse(std::uint64_t bytes) {
    return [bytes](const std::string& path) { return test::makeSparseFile(path, bytes); };
}
std::function<bool(const std::string&)> holding(std::function<std::vector<std::uint8_t>()> bytes) {
    return [bytes](const std::string& path) { return test::writeFile(path, bytes()); };
}
std::function<std::vector<std::string>()> just(std::vector<std::string> lines) {
    return [lines] { return lines; };
}

const BadDataCase badDataCases[] = {
    {"MeshAsANamedPipe", "rcube23.rad", notAFile(test::NotAFile::NamedPipe),
     just({"quorvane: cannot load mesh data/rcube23.rad: a named pipe, not a file"}), 0},
    {"MeshOfAGigabyte", "rcube20.rad", sparse(oneGiB),
     just({"quorvane: cannot load mesh data/rcube20.rad: 1073741824 bytes, more than the "
           "67108864 (64 MiB) a mesh file may have"}),
     0},
    {"MeshCutTo1000Bytes", "rcube20.rad", holding([] { return cutShort("rcube20.rad", 1000); }),
     [] {
         return std::vector<std::string>{"quorvane: cannot load mesh data/rcube20.rad: " +
                                         meshReason(cutShort("rcube20.rad", 1000))};
     },
     0},
    {"PictureAsAFolder", "dom.jpg", notAFile(test::NotAFile::Folder),
     just({"quorvane: cannot load picture data/dom.jpg: a folder, not a file"}), 0},
    {"PictureAsADevice", "credits.png", notAFile(test::NotAFile::Device),
     just({"quorvane: cannot load picture data/credits.png: a device, not a file"}), 0},
    {"PicturePromisingAGigabyte", "move.png",
     [](const std::string& path) { return test::writeShortPngFile(path, 16384, 16384, 4); },
     just({"quorvane: cannot load picture data/move.png: 16384 x 16384 pixels, more than the "
           "16777216 (4096 x 4096) a picture may have"}),
     0},
    {"PictureWithDamagedData", "7envmap.jpg", holding([] { return withBadCode("7envmap.jpg"); }),
     just({"quorvane: cannot load picture data/7envmap.jpg: damaged picture data: a code that "
           "stands for nothing (Corrupt JPEG data: bad Huffman code)"}),
     0},
    {"PictureCutShort", "ktex.jpg", holding([] { return cutShort("ktex.jpg", 20000); }),
     just({"quorvane: cannot load picture data/ktex.jpg: picture data lost: the file ends "
           "before the picture does (Premature end of JPEG file)"}),
     0},
    // The music ends early: silence from there, and nothing to say.
    {"MusicCutShort", "quorvane.ogg", holding([] { return cutShort("quorvane.ogg", 1600000); }),
     just({}), 0},
    {"MusicAsANamedPipe", "quorvane.ogg", notAFile(test::NotAFile::NamedPipe),
     just(
         {"quorvane: cannot load music data/quorvane.ogg: a named pipe, not a file", musicMessage}),
     1},
    {"MusicOfAGigabyte", "quorvane.ogg", sparse(oneGiB),
     just({"quorvane: cannot load music data/quorvane.ogg: 1073741824 bytes, more than the "
           "67108864 (64 MiB) a music file may have",
           musicMessage}),
     1},
    {"PictureAsMusic", "quorvane.ogg", holding([] { return test::readFile(built("move.png")); }),
     just({"quorvane: cannot load music data/quorvane.ogg: not an OGG file (it does not begin "
           "with an Ogg page)",
           musicMessage}),
     1},
};

class BadData : public ::testing::TestWithParam<BadDataCase> {};

}  // namespace

TEST_P(BadData, OneLineNamesTheFileAndTheCause) {
    const BadDataCase& c = GetParam();
    const test::TempFolder folder("bad-data");
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(test::linkBuildData(folder.path(), true));
    const std::string path = folder.path() + "/data/" + c.file;
    ASSERT_TRUE(fs::remove(path));
    ASSERT_TRUE(c.make(path));
    std::string expected;
    for (const std::string& line : c.lines()) expected += line + "\n";

    test::XSession x;
    ASSERT_TRUE(x.ok());
    // The last moment of the piece: it ends by itself a frame or two after the window opens.
    // A sound driver that says nothing on stderr, so the lines asked for stand alone.
    test::BackgroundProcess player({test::buildDir() + "/quorvane", "--windowed", "--no-dialog",
                                    "--start", "141.6", "-C", folder.path()},
                                   {x.displayEnv(), "NO_AT_BRIDGE=1", "SDL_AUDIODRIVER=dummy"});
    if (c.exitCode != 0) {
        ASSERT_TRUE(test::waitForText(player, musicMessage + "\n")) << player.readStderr();
        bool windowBehind = false;
        EXPECT_TRUE(test::dismissMessageBox(x, 640, 480, windowBehind));
    }
    EXPECT_EQ(player.wait(60), c.exitCode);
    EXPECT_EQ(player.readStderr(), expected);
}

INSTANTIATE_TEST_SUITE_P(Player, BadData, ::testing::ValuesIn(badDataCases),
                         [](const auto& test) { return std::string(test.param.name); });
