#include "PendingFile.h"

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
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

PendingFile::~PendingFile() { discard(); }

bool PendingFile::open(const std::string& name, std::string& error) {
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
    std::string pattern = folder + "." + base + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    fchmod(fd, newFileMode());
    close(fd);
    writing = buffer.data();
    abortSlot = stop::removeOnAbort(writing);
    return true;
}

std::string PendingFile::errorForTarget(std::string error) const {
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
        error = target + ": " + std::strerror(errno);
        discard();
        return false;
    }
    stop::forget(abortSlot);
    abortSlot = -1;
    writing.clear();
    return true;
}

void PendingFile::discard() {
    if (!writing.empty() && !inPlace) std::remove(writing.c_str());
    stop::forget(abortSlot);
    abortSlot = -1;
    writing.clear();
}

}  // namespace quorvane::capture
