/*
 * Takes each name in the platform's list of data files through two steps: stat tells whether a
 * regular file stands there, and only then does a loader picked by the name's ending try its
 * contents. Both steps answer with a string that is empty on success, so the first non-empty one
 * becomes the file's cause. What the loaders decode is dropped; names and causes alone are kept,
 * and a second function folds them into one line of text.
 */
#include "DataCheck.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "effects/mesh/RadMesh.h"
#include "image/Image.h"
#include "platform/DataFolder.h"
#include "platform/SoundFile.h"

namespace quorvane::capture {

namespace {

namespace fs = std::filesystem;

// What stands at `path` when it is no regular file; empty for a regular file.
std::string notAFile(const fs::path& path) {
    struct stat st {};
    // stat follows symbolic links: a link to a regular file passes, and a link to nothing gives
    // ENOENT, so it counts as missing.
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return "missing";
        if (errno == ELOOP) return "a symbolic link loop";
        return std::strerror(errno);
    }
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

// The mesh parser's verdict on the file's bytes, read through a mapping: nothing of it is
// copied unless the parser takes it.
std::string meshProblem(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    std::string error;
    // Asks the open descriptor, not the path, since the file may have been replaced after notAFile
    // looked; O_NONBLOCK keeps open from waiting on a FIFO put there meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
    } else {
        const auto size = static_cast<std::size_t>(st.st_size);
        // mmap refuses a length of zero, so an empty file reaches the parser as a null pointer
        // with size 0, and munmap is skipped for it below.
        void* bytes = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
        if (bytes == MAP_FAILED) {
            error = std::strerror(errno);
        } else {
            RadMesh mesh;
            try {
                parseRadMesh(static_cast<const std::uint8_t*>(bytes), size, mesh, error);
            } catch (const std::bad_alloc&) {
                // Caught here so that the mapping and the descriptor are still released.
                error = "too large to hold in memory";
            }
            if (bytes) munmap(bytes, size);
        }
    }
    close(fd);
    return error;
}

std::string pictureProblem(const fs::path& path) {
    Image image;
    if (image.load(path.c_str())) return {};
    return image.error.empty() ? "does not load" : image.error;
}

// The music opened as the capture's sound is made from it.
std::string musicProblem(const fs::path& path) {
    platform::PcmAudio audio;
    std::string error;
    if (platform::decodeOggSpan(path.string(), 0.0, 0.0, audio, error)) return {};
    // The decoder names the file first; the refusal names it already.
    const std::string prefix = path.string() + ": ";
    // Searching backwards from position 0 matches at the very start only: "/d/data/a.ogg: bad
    // header" becomes "bad header".
    if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
    return error.empty() ? "does not load" : error;
}

std::string loadProblem(const fs::path& path, std::string_view name) {
    if (name.ends_with(".rad")) return meshProblem(path);
    if (name.ends_with(".ogg")) return musicProblem(path);
    return pictureProblem(path);
}

}  // namespace

std::vector<UnusableFile> unusableDataFiles(const fs::path& root) {
    std::vector<UnusableFile> unusable;
    for (const std::string_view name : platform::dataFileNames) {
        const fs::path path = root / "data" / name;
        std::string cause = notAFile(path);
        if (cause.empty()) cause = loadProblem(path, name);
        if (!cause.empty()) unusable.push_back({std::string(name), cause});
    }
    return unusable;
}

// Needs at least one file. The causes are scanned first because the wording depends on all of
// them: with a missing and b a folder, the list reads "a (missing), b (a folder)".
std::string unusableDataText(const fs::path& data, const std::vector<UnusableFile>& files) {
    bool onlyMissing = true;
    for (const UnusableFile& f : files) onlyMissing = onlyMissing && f.cause == "missing";
    std::string list;
    for (const UnusableFile& f : files) {
        list += (list.empty() ? "" : ", ") + f.name;
        if (!onlyMissing) list += " (" + f.cause + ")";
    }
    if (onlyMissing) return "missing data files in " + data.string() + ": " + list;
    if (files.size() == 1) {
        return "data file " + (data / files.front().name).string() +
               " cannot be used: " + files.front().cause;
    }
    return "data files in " + data.string() + " cannot be used: " + list;
}

}  // namespace quorvane::capture
