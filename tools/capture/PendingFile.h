#pragma once

// An output written under a temporary name in its own folder and renamed to its name only
// once complete: a capture that fails or is stopped never leaves half a file, and an earlier
// file of that name stays as it was until the new one replaces it whole. The temporary's name
// carries the writing process's id and the process holds a lock on it, so what a killed run
// left is known as such and removed by the next run to the same output.

#include <functional>
#include <string>
#include <string_view>

namespace quorvane::capture {

class PendingFile {
  public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Removes the temporary unless it was committed.
    ~PendingFile();

    // Creates the temporary beside `target` (".NAME.PID.XXXXXX", empty), after removing the
    // temporaries of `target` that killed runs left (unless `removeLeftovers` is false: the
    // caller has done so for the whole folder). A target that exists and is no regular file
    // (a device such as /dev/null, a pipe) is written in place. False with `error` set to one
    // line when the folder takes no new file.
    bool open(const std::string& target, std::string& error, bool removeLeftovers = true);
    // Where to write now.
    const std::string& path() const { return writing; }
    // A writer's error names the temporary; the user knows the file by the target's name.
    std::string errorForTarget(std::string error) const;
    // Renames the temporary to the target, with the permissions a new file gets. False with
    // `error` set; the temporary is removed either way.
    bool commit(std::string& error);
    // Removes the temporary now.
    void discard();

    // Removes from `folder` the temporaries that runs which are gone left of the names
    // `ofName` accepts. A temporary whose process lives, or whose lock is held,
    // is someone's work in progress and stays.
    static void removeLeftovers(const std::string& folder,
                                const std::function<bool(std::string_view name)>& ofName);

  private:
    std::string target;
    int lockFd = -1;  // open on the temporary, holding its lock
    std::string writing;
    bool inPlace = false;
    int abortSlot = -1;
};

}  // namespace quorvane::capture
