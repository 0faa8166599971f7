#pragma once

#include <string>

namespace quorvane::test {

// A fresh empty folder of its own under the system's temporary folder (unique even between
// test programs running side by side, no dot in its path), removed with everything in it when
// the object goes.
class TempFolder {
  public:
    explicit TempFolder(const std::string& tag);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when the folder could not be made (path() is then empty).
    bool ok() const { return !folder.empty(); }
    const std::string& path() const { return folder; }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return folder + "/" + name; }

  private:
    std::string folder;
};

// A TempFolder that lasts until the test program ends, for fixtures that several tests share.
const std::string& makeTempFolder(const std::string& tag);

}  // namespace quorvane::test
