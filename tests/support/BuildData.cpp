// The programs' working folders, filled from the build tree's generated data; apart from
// Files.cpp's plain reads and writes, which tools outside the tests (the fuzzers' seed
// writer) link without the build tree.
#include <filesystem>

#include "support/Files.h"
#include "support/Process.h"

namespace quorvane::test {

bool linkBuildData(const std::string& folder, bool withMusic) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path data = fs::path(folder) / "data";
    fs::create_directories(data, ec);
    if (ec) return false;
    for (const auto& entry : fs::directory_iterator(fs::path(buildDir()) / "data", ec)) {
        if (!withMusic && entry.path().filename() == "quorvane.ogg") continue;
        fs::create_symlink(entry.path(), data / entry.path().filename(), ec);
        if (ec) return false;
    }
    return !ec;
}

std::string captureFolder(const std::string& folder, int musicSeconds) {
    if (!linkBuildData(folder, false)) return "cannot make " + folder + "/data";
    const auto r = runProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                               "sine=frequency=440:duration=" + std::to_string(musicSeconds),
                               "-c:a", "libvorbis", folder + "/data/quorvane.ogg"});
    return r.exitCode == 0 ? "" : "ffmpeg: " + r.err;
}

}  // namespace quorvane::test
