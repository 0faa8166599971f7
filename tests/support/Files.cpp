/*
 * Makes fixture files and odd filesystem entries with stdio and POSIX calls, holds no state, and
 * reports failure through the return value alone.
 */
#include "support/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace quorvane::test {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the file only in fclose, so its result counts too. It comes first
    // in the condition so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool makeNotAFile(const std::string& path, NotAFile kind) {
    switch (kind) {
        case NotAFile::Folder:
            return ::mkdir(path.c_str(), 0755) == 0;
        case NotAFile::NamedPipe:
            return ::mkfifo(path.c_str(), 0644) == 0;
        case NotAFile::Device:
            return ::symlink("/dev/zero", path.c_str()) == 0;
        case NotAFile::LinkLoop:
            return ::symlink(path.c_str(), path.c_str()) == 0;
    }
    return false;
}

bool makeSparseFile(const std::string& path, std::uint64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Moving the end of the just emptied file sets its size without writing any data.
    const bool ok = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace quorvane::test
