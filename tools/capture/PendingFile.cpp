/*
 * Gives a writer a temporary path beside its target, then renames it to the target or removes it.
 * open chooses between a temporary and writing in place, commit or discard ends that, and the
 * destructor discards what is left. While a temporary exists, its name, its lock and its slot in
 * the signal handler's table belong together and are released together. removeLeftovers needs both
 * the dead pid and the free lock before it deletes anything.
 */
#include "PendingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "StopSignal.h"

namespace quorvane::capture {

namespace {

// What open(2) would give a new file: 0666 less the umask (read once, before any thread).
mode_t newFileMode() {
    // The umask can only be read by setting it, so it is put back at once and the result kept. A
    // mask of 022 gives 0644.
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// mkstemp's six letters at the end of a temporary's name.
constexpr std::size_t uniqueLetters = 6;

// The writer's pid in a temporary's name ".NAME.PID.XXXXXX", with NAME in `name`; 0 when
// `entry` is not such a name.
pid_t ownerOf(std::string_view entry, std::string& name) {
    if (entry.size() < 1 + 1 + 1 + 1 + 1 + uniqueLetters || entry.front() != '.') return 0;
    const std::string_view letters = entry.substr(entry.size() - uniqueLetters);
    for (const char c : letters) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return 0;
    }
    // Read from the right, since NAME may hold dots: ".out.mp4.4242.aB3xYz" leaves
    // "out.mp4.4242.", then "out.mp4" and 4242.
    std::string_view rest = entry.substr(1, entry.size() - 1 - uniqueLetters);  // "NAME.PID."
    if (rest.back() != '.') return 0;
    rest.remove_suffix(1);
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return 0;
    const std::string_view digits = rest.substr(dot + 1);
    // Nine digits at most keep the number within pid_t.
    if (digits.empty() || digits.size() > 9) return 0;
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0) return 0;
    name = std::string(rest.substr(0, dot));
    return static_cast<pid_t>(pid);
}

// Signal 0 only tests for the process; EPERM means it exists under another user.
bool processLives(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// A regular file nobody holds the lock of: its writer is gone (a lock dies with its process).
bool unlocked(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW refuses a symbolic link. A
    // file that cannot be opened counts as in use.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool free =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

}  // namespace

PendingFile::~PendingFile() { discard(); }

void PendingFile::removeLeftovers(const std::string& folder,
                                  const std::function<bool(std::string_view)>& ofName) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    std::vector<std::string> gone;
    while (const dirent* entry = readdir(dir)) {
        std::string name;
        const pid_t owner = ownerOf(entry->d_name, name);
        if (owner == 0 || !ofName(name) || processLives(owner)) continue;
        const std::string path = (folder.empty() ? "" : folder + "/") + entry->d_name;
        if (unlocked(path)) gone.push_back(path);
    }
    closedir(dir);
    // Removed only after the scan, so the folder does not change under readdir.
    for (const std::string& path : gone) std::remove(path.c_str());
}

bool PendingFile::open(const std::string& name, std::string& error, bool leftovers) {
    // Must precede the reset of `inPlace`: discard reads the old value to spare a device or pipe.
    discard();
    target = name;
    inPlace = false;
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            error = name + ": is a folder";
            return false;
        }
        inPlace = true;
        writing = name;
        return true;
    }
    const auto slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (leftovers) {
        removeLeftovers(folder.empty() ? "" : folder.substr(0, folder.size() - 1),
                        [&](std::string_view n) { return n == base; });
    }
    std::string pattern = folder + "." + base + "." + std::to_string(getpid()) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // Close-on-exec matters for the lock: a child that inherited the descriptor would keep it held
    // after this process died.
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    // mkostemp creates the file as 0600.
    fchmod(fd, newFileMode());
    // Held until the temporary is renamed or removed; a killed run's lock goes with it.
    flock(fd, LOCK_EX | LOCK_NB);
    lockFd = fd;
    writing = buffer.data();
    // -1 when no slot was free or the path is too long; forget ignores it.
    abortSlot = stop::removeOnAbort(writing);
    return true;
}

std::string PendingFile::errorForTarget(std::string error) const {
    // An empty `writing` would match any message and put the target's name before it.
    if (!writing.empty() && error.rfind(writing, 0) == 0) error.replace(0, writing.size(), target);
    return error;
}

bool PendingFile::commit(std::string& error) {
    if (writing.empty()) {
        error = target + ": nothing was written";
        return false;
    }
    if (inPlace) {
        writing.clear();
        return true;
    }
    if (std::rename(writing.c_str(), target.c_str()) != 0) {
        // errno is read before discard, whose calls may change it.
        error = target + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // Forgotten only after the rename, so a signal in between finds no temporary left to remove,
    // and one before it still cleans up.
    stop::forget(abortSlot);
    abortSlot = -1;
    writing.clear();
    if (lockFd >= 0) close(lockFd);
    lockFd = -1;
    return true;
}

// May be called repeatedly: after the first call the name is empty and the slot and descriptor are
// -1.
void PendingFile::discard() {
    if (!writing.empty() && !inPlace) std::remove(writing.c_str());
    stop::forget(abortSlot);
    abortSlot = -1;
    writing.clear();
    if (lockFd >= 0) close(lockFd);
    lockFd = -1;
}

}  // namespace quorvane::capture
