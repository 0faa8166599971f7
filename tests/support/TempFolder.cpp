/*
 * Ties a uniquely named folder to an object's lifetime, and keeps shared ones in a static list.
 */
#include "support/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace quorvane::test {

TempFolder::TempFolder(const std::string& tag) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern =
        (ec ? std::filesystem::path("/tmp") : base) / ("quorvane-" + tag + "-XXXXXX");
    // mkdtemp fills in the X's in place, so pattern then holds the real path; on failure folder
    // stays empty.
    if (mkdtemp(pattern.data()) != nullptr) folder = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

const std::string& makeTempFolder(const std::string& tag) {
    // Destroyed, and so removed, when the program ends.
    static std::vector<std::unique_ptr<TempFolder>> folders;
    // Each object has its own allocation, so returned references survive the vector's growth.
    folders.push_back(std::make_unique<TempFolder>(tag));
    return folders.back()->path();
}

}  // namespace quorvane::test
