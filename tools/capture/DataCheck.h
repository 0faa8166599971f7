#pragma once

// The capture's data, checked before anything is drawn: every file of the piece loaded once
// with the loaders the piece itself uses (picture decoders, the mesh parser, the music
// decoder), so a damaged, foreign or unreadable file is refused by name, as a missing one is,
// instead of drawing black frames or a silent video.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::capture {

// One data file the capture cannot use, and why, in a short phrase: "missing", "a folder",
// "a FIFO", "a symbolic link loop", or what its loader refused in it.
struct UnusableFile {
    std::string name;  // as in platform::dataFileNames
    std::string cause;
};

// The piece's files in root/data that are missing or do not load, in the order of
// platform::dataFileNames. Only regular files are opened, so a FIFO never blocks the check.
std::vector<UnusableFile> unusableDataFiles(const std::filesystem::path& root);

// The one line that refuses them, naming the folder `data` (absolute), each file and its
// cause. Only missing files: "missing data files in DATA: a, b".
std::string unusableDataText(const std::filesystem::path& data,
                             const std::vector<UnusableFile>& files);

}  // namespace quorvane::capture
