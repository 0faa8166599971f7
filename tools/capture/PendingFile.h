#pragma once

// An output written under a temporary name in its own folder and renamed to its name only
// once complete: a capture that fails or is stopped never leaves half a file, and an earlier
// file of that name stays as it was until the new one replaces it whole.

#include <string>

namespace quorvane::capture {

class PendingFile {
  public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Removes the temporary unless it was committed.
    ~PendingFile();

    // Creates the temporary beside `target` (".NAME.XXXXXX", empty). A target that exists and
    // is no regular file (a device such as /dev/null, a pipe) is written in place. False with
    // `error` set to one line when the folder takes no new file.
    bool open(const std::string& target, std::string& error);
    // Where to write now.
    const std::string& path() const { return writing; }
    // A writer's error names the temporary; the user knows the file by the target's name.
    std::string errorForTarget(std::string error) const;
    // Renames the temporary to the target, with the permissions a new file gets. False with
    // `error` set; the temporary is removed either way.
    bool commit(std::string& error);
    // Removes the temporary now.
    void discard();

  private:
    std::string target;
    std::string writing;
    bool inPlace = false;
    int abortSlot = -1;
};

}  // namespace quorvane::capture
