#pragma once

// Opening the piece's data files, which are outside input: only a regular file is opened, and
// never in a way that waits (a named pipe without a writer would block open() for ever), its
// size is checked before anything is read, and every refusal says why in a person's words.
// Header-only, so every loader has it wherever it is built (the page's module included).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quorvane::cli {

// What keeps a file of this kind from being read as data: empty for a regular file.
inline std::string fileKindProblem(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a regular file";
}

// Why open() or stat() failed with `error`, in a person's words.
inline std::string openProblem(int error) {
    switch (error) {
        case ENOENT:
            return "no such file";
        case EACCES:
        case EPERM:
            return "not readable (permission denied)";
        case ELOOP:
            return "a loop of symbolic links";
        case ENOTDIR:
            return "a part of its path is not a folder";
        case ENAMETOOLONG:
            return "the name is too long";
        default:
            return std::strerror(error);
    }
}

// What keeps `path` from being opened as data, looked at without opening it: empty when it
// is a regular file (symbolic links followed).
inline std::string dataFileProblem(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return openProblem(errno);
    return fileKindProblem(info.st_mode);
}

// "1073741824 bytes, more than the 67108864 (64 MiB) a mesh file may have"
inline std::string tooLargeText(std::uint64_t size, std::uint64_t limit, const char* what) {
    std::string text = std::to_string(size) + " bytes, more than the " + std::to_string(limit);
    if (limit % (1024 * 1024) == 0) text += " (" + std::to_string(limit / (1024 * 1024)) + " MiB)";
    return text + " " + what + " may have";
}

// Opens `path` for reading: a descriptor of a regular file (closed on exec), or -1 with
// `error` saying why. A folder, a named pipe, a device or a socket is refused at once.
// `size` is the file's size then.
inline int openDataFile(const char* path, std::uint64_t& size, std::string& error) {
    size = 0;
    if (path == nullptr || *path == '\0') {
        error = "no file name";
        return -1;
    }
    // O_NONBLOCK: opening a pipe or a device must not wait; a regular file ignores it.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = openProblem(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = openProblem(errno);
        ::close(fd);
        return -1;
    }
    if (std::string kind = fileKindProblem(info.st_mode); !kind.empty()) {
        error = std::move(kind);
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

// openDataFile as a stdio stream ("rb"), which owns the descriptor; null with `error` set.
inline std::FILE* openDataStream(const char* path, std::uint64_t& size, std::string& error) {
    const int fd = openDataFile(path, size, error);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

// Reads `count` bytes from `fd` into `to`; false with `error` set when the file gives fewer
// (it shrank since it was opened) or the read fails.
inline bool readBytes(int fd, std::uint8_t* to, std::size_t count, std::string& error) {
    while (count > 0) {
        const ssize_t got = ::read(fd, to, count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("read error: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            error = "the file ended while it was read (it shrank)";
            return false;
        }
        to += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads the whole of `path` into `bytes` when it is a regular file of at most `maxBytes`
// (`what` names the kind of file in the refusal: "a mesh file"). The size is checked before
// a byte is allocated. False with `error` saying why, and `bytes` empty.
inline bool readDataFile(const char* path, std::uint64_t maxBytes, const char* what,
                         std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    std::uint64_t size = 0;
    const int fd = openDataFile(path, size, error);
    if (fd < 0) return false;
    bool ok = size <= maxBytes;
    if (!ok) {
        error = tooLargeText(size, maxBytes, what);
    } else {
        bytes.resize(static_cast<std::size_t>(size));
        ok = readBytes(fd, bytes.data(), bytes.size(), error);
        if (!ok) bytes.clear();
    }
    ::close(fd);
    return ok;
}

}  // namespace quorvane::cli
