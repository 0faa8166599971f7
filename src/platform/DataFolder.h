#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform {

// Every file of the piece's data/ folder. A data/ that holds none of them belongs to something
// else and is passed over. The player's seek previews (storyboard.jpg) lie beside them; a
// folder without them plays all the same.
inline constexpr std::array<std::string_view, 19> dataFileNames = {
    "quorvane.ogg", "dom.jpg",       "move.png",     "credits.png",  "1simple.jpg",
    "2obr.jpg",     "3alphabar.png", "4stars.png",   "5fractal.jpg", "6simple.jpg",
    "7envmap.jpg",  "8obr.jpg",      "circles1.png", "circles2.png", "concentric5.png",
    "ktex.jpg",     "distorted.jpg", "rcube23.rad",  "rcube20.rad"};

struct DataFolderSearch {
    std::filesystem::path root;                 // the folder that holds data/; empty if none
    std::vector<std::filesystem::path> looked;  // the folders tried, in order
};

// True when root/data holds at least one of the piece's files.
bool holdsData(const std::filesystem::path& root);

// One of the piece's files that cannot be read as data, and why in a person's words: "no such
// file", "a folder, not a file", "a named pipe, not a file", "a loop of symbolic links", ...
struct DataFileProblem {
    std::string name;
    std::string reason;
};

// The piece's files under root/data that are not regular files (links followed), in the order
// of dataFileNames. Each is looked at without being opened, so nothing waits.
std::vector<DataFileProblem> dataFileProblems(const std::filesystem::path& root);

// The names of dataFileProblems: the piece's files that root/data lacks.
std::vector<std::string> missingDataFiles(const std::filesystem::path& root);

// data/ in the working folder first, then the installed data beside the program
// (PROGRAM_DIR/../share/quorvane/data for a program in PREFIX/bin).
DataFolderSearch findDataFolder(const std::filesystem::path& workingFolder,
                                const std::filesystem::path& executable);

// This program's own file (/proc/self/exe); empty when the system does not tell.
std::filesystem::path executablePath();

// Changes into the folder that holds data/, so every loader opens "data/NAME" as it always
// has. Programs that take -C DIR change to DIR before this. False with `error` set to one line
// naming the folders tried when none holds the data.
bool enterDataFolder(std::string& error);

}  // namespace quorvane::platform
