#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

// Whole-file reads and writes for fixtures. readFile gives an empty vector when the file
// cannot be read; writeFile is false when the file cannot be written.
std::vector<std::uint8_t> readFile(const std::string& path);
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Something that is not a regular file, put at `path` for the loaders to refuse: a folder, a
// named pipe that nothing writes to, a link to a device, or a link to itself.
enum class NotAFile { Folder, NamedPipe, Device, LinkLoop };
bool makeNotAFile(const std::string& path, NotAFile kind);

// A file of `bytes` zero bytes that takes no room on the disk (sparse), for size limits.
bool makeSparseFile(const std::string& path, std::uint64_t bytes);

// The rest needs the build tree and the process helpers (BuildData.cpp), which the plain
// reads and writes above do not.

// A working folder for the programs: `folder`/data made and filled with links to the build's
// generated data, the music left out unless `withMusic`. False when it could not be made.
bool linkBuildData(const std::string& folder, bool withMusic);

// linkBuildData without the music, and a sine tone of `musicSeconds` as the music instead
// (encoded by ffmpeg): a short, quick fixture for captures. Empty, or what went wrong.
std::string captureFolder(const std::string& folder, int musicSeconds);

}  // namespace quorvane::test
