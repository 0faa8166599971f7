// The capture is strict about its data: each kind of bad data file is refused with 2 before
// anything is drawn, in one line that names the file and what is wrong with it, and leaves no
// output behind. A file that does not load is refused as a missing one is, so a batch render
// can tell a damaged data set from a good one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "effects/mesh/RadMesh.h"
#include "image/Image.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using quorvane::test::buildDir;
using quorvane::test::runProcess;
namespace fs = std::filesystem;

namespace {

// The file's first `bytes`, in place of the link to the build's file.
void cutShort(const fs::path& file, std::size_t bytes) {
    auto content = quorvane::test::readFile((fs::path(buildDir()) / "data" / file.filename()));
    content.resize(std::min(content.size(), bytes));
    fs::remove(file);
    ASSERT_TRUE(quorvane::test::writeFile(file, content));
}

// What the piece's own loaders say of a file, so each row names the cause they give.
std::string meshCause(const fs::path& file) {
    const auto bytes = quorvane::test::readFile(file);
    quorvane::RadMesh mesh;
    std::string error;
    EXPECT_FALSE(quorvane::parseRadMesh(bytes.data(), bytes.size(), mesh, error));
    return error;
}

std::string pictureCause(const fs::path& file) {
    quorvane::Image image;
    EXPECT_FALSE(image.load(file.c_str()));
    return image.error;
}

struct Row {
    std::string what;
    // Spoils the data folder; the cause expected for it, or "" where `line` says all.
    std::function<std::string(const fs::path& data)> spoil;
    // The line after "quorvane-capture: ", with DATA for the data folder and CAUSE for the
    // cause `spoil` gave.
    std::string line;
};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

TEST(CaptureData, EachBadFileIsRefusedBeforeDrawingWithItsOneLine) {
    const std::vector<Row> rows{
        {"a mesh cut short",
         [](const fs::path& data) {
             cutShort(data / "rcube20.rad", 1000);
             return meshCause(data / "rcube20.rad");
         },
         "data file DATA/rcube20.rad cannot be used: CAUSE"},
        {"a picture cut short",
         [](const fs::path& data) {
             cutShort(data / "move.png", 200);
             return pictureCause(data / "move.png");
         },
         "data file DATA/move.png cannot be used: CAUSE"},
        {"an empty picture",
         [](const fs::path& data) {
             cutShort(data / "dom.jpg", 0);
             return pictureCause(data / "dom.jpg");
         },
         "data file DATA/dom.jpg cannot be used: CAUSE"},
        {"a picture in place of the music",
         [](const fs::path& data) {
             fs::remove(data / "quorvane.ogg");
             fs::copy_file(fs::path(buildDir()) / "data" / "credits.png", data / "quorvane.ogg");
             return std::string();
         },
         "data file DATA/quorvane.ogg cannot be used: not an OGG Vorbis file"},
        {"a folder",
         [](const fs::path& data) {
             fs::remove(data / "2obr.jpg");
             fs::create_directory(data / "2obr.jpg");
             return std::string();
         },
         "data file DATA/2obr.jpg cannot be used: a folder"},
        {"a FIFO, which is never opened",
         [](const fs::path& data) {
             fs::remove(data / "rcube23.rad");
             EXPECT_EQ(mkfifo((data / "rcube23.rad").c_str(), 0644), 0);
             return std::string();
         },
         "data file DATA/rcube23.rad cannot be used: a FIFO"},
        {"a symbolic link loop",
         [](const fs::path& data) {
             fs::remove(data / "ktex.jpg");
             fs::create_symlink("ktex.jpg", data / "ktex.jpg");
             return std::string();
         },
         "data file DATA/ktex.jpg cannot be used: a symbolic link loop"},
        {"a missing file, as before",
         [](const fs::path& data) {
             fs::remove(data / "ktex.jpg");
             fs::remove(data / "credits.png");
             return std::string();
         },
         "missing data files in DATA: credits.png, ktex.jpg"},
        {"several kinds at once, each named",
         [](const fs::path& data) {
             fs::remove(data / "ktex.jpg");
             fs::remove(data / "2obr.jpg");
             fs::create_directory(data / "2obr.jpg");
             cutShort(data / "rcube20.rad", 1000);
             return meshCause(data / "rcube20.rad");
         },
         "data files in DATA cannot be used: 2obr.jpg (a folder), ktex.jpg (missing), "
         "rcube20.rad (CAUSE)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        quorvane::test::TempFolder folder("capture-data");
        ASSERT_TRUE(folder.ok());
        ASSERT_EQ(quorvane::test::captureFolder(folder.path(), 2), "");
        const fs::path data = fs::path(folder.path()) / "data";
        const std::string cause = row.spoil(data);
        // A span into a video, as a batch render asks for it.
        const auto r = runProcess({buildDir() + "/quorvane-capture", "-C", folder.path(), "--size",
                                   "64x48", "--from", "1", "--to", "1.5", "-o", "out.mp4"},
                                  {}, 60);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        const std::string line =
            replaced(replaced(row.line, "DATA", data.string()), "CAUSE", cause);
        EXPECT_EQ(r.err, "quorvane-capture: " + line + "\n");
        // Refused before anything was written.
        for (const auto& e : fs::directory_iterator(folder.path())) {
            const std::string name = e.path().filename();
            EXPECT_TRUE(name == "data") << name << " left behind";
        }
    }
}

TEST(CaptureData, EveryGeneratedFileLoads) {
    // The build's own data passes the check and draws.
    quorvane::test::TempFolder folder("capture-data-good");
    ASSERT_TRUE(folder.ok());
    const auto r = runProcess({buildDir() + "/quorvane-capture", "-C", buildDir(), "--size",
                               "32x16", "--at", "60", "-o", folder.file("f.png")},
                              {}, 60);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(folder.file("f.png")));
}
