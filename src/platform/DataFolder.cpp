/*
 * Finds the folder that holds data/ and makes it the working folder, so that relative paths such
 * as data/dom.jpg resolve. The current folder is tried first, then the installed location derived
 * from the executable's path. Separate functions report which data files have problems.
 */
#include "platform/DataFolder.h"

#include "cli/DataFile.h"
#include "quorvane/InstallLayout.h"

namespace quorvane::platform {

namespace fs = std::filesystem;

// One regular file from the list is enough, so a folder with an incomplete set is still chosen.
// The error_code form makes an unreadable path count as absent instead of throwing.
bool holdsData(const fs::path& root) {
    std::error_code ec;
    for (std::string_view name : dataFileNames) {
        if (fs::is_regular_file(root / "data" / name, ec)) return true;
    }
    return false;
}

std::vector<DataFileProblem> dataFileProblems(const fs::path& root) {
    std::vector<DataFileProblem> problems;
    for (std::string_view name : dataFileNames) {
        const fs::path file = root / "data" / name;
        std::string reason = cli::dataFileProblem(file.c_str());
        if (!reason.empty()) problems.push_back({std::string(name), std::move(reason)});
    }
    return problems;
}

std::vector<std::string> missingDataFiles(const fs::path& root) {
    std::vector<std::string> missing;
    for (DataFileProblem& p : dataFileProblems(root)) missing.push_back(std::move(p.name));
    return missing;
}

DataFolderSearch findDataFolder(const fs::path& workingFolder, const fs::path& executable) {
    std::vector<fs::path> candidates;
    if (!workingFolder.empty()) candidates.push_back(workingFolder);
    if (!executable.empty()) {
        const fs::path installed =
            (executable.parent_path() / installedDataRootFromPrograms).lexically_normal();
        // Skips a repeat, so the error text does not name the same folder twice.
        if (candidates.empty() || installed != candidates.front()) candidates.push_back(installed);
    }
    DataFolderSearch search;
    for (const fs::path& c : candidates) {
        // Recorded before the test, so looked also includes the folder that matched.
        search.looked.push_back(c);
        if (holdsData(c)) {
            search.root = c;
            break;
        }
    }
    return search;
}

fs::path executablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    // An empty path makes findDataFolder leave out the installed location.
    return ec ? fs::path() : p;
}

bool enterDataFolder(std::string& error) {
    std::error_code ec;
    const fs::path working = fs::current_path(ec);
    const DataFolderSearch search = findDataFolder(ec ? fs::path() : working, executablePath());
    if (search.root.empty()) {
        std::string where;
        for (std::size_t i = 0; i < search.looked.size(); ++i) {
            if (i) where += i + 1 == search.looked.size() ? " and " : ", ";
            where += search.looked[i].string();
        }
        error = "no data folder: looked for data/ with the piece's files in " +
                (where.empty() ? std::string("no folder") : where);
        return false;
    }
    // If the current folder could not be read, working is empty and differs from the root, so the
    // change is still made.
    if (search.root != working) {
        fs::current_path(search.root, ec);
        if (ec) {
            error =
                "cannot change to the data folder " + search.root.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

}  // namespace quorvane::platform
