/*
 * Describes what the build and an install should contain, as lists built anew on each call from
 * fixed names and the player's own constants, without looking at the disk.
 */
#include "Programs.h"

#include "Process.h"
#include "platform/DataFolder.h"
#include "player/Storyboard.h"

namespace quorvane::test {

// The generators sit in subfolders that mirror the source tree's tools, so moving one there means
// changing its path here.
std::vector<Program> builtPrograms() {
    const std::string build = buildDir();
    return {
        {"quorvane", build + "/quorvane"},
        {"quorvane-capture", build + "/quorvane-capture"},
        {"quorvane-music", build + "/quorvane-music"},
        {"quorvane-pictures", build + "/tools/assets/pictures/quorvane-pictures"},
        {"quorvane-meshgen", build + "/tools/assets/meshes/quorvane-meshgen"},
        {"quorvane-banner", build + "/tools/assets/banner/quorvane-banner"},
        {"quorvane-icon", build + "/tools/assets/icon/quorvane-icon"},
    };
}

std::set<std::string> installedFiles() {
    std::set<std::string> files = {
        "bin/quorvane",
        "bin/quorvane-capture",
        "share/applications/org.quorvane.quorvane.desktop",
        "share/icons/hicolor/48x48/apps/quorvane.png",
        "share/icons/hicolor/128x128/apps/quorvane.png",
        "share/icons/hicolor/256x256/apps/quorvane.png",
        "share/metainfo/org.quorvane.quorvane.metainfo.xml",
        "share/man/man6/quorvane.6",
        "share/man/man6/quorvane-capture.6",
        "share/doc/quorvane/copyright",
    };
    // Taken from the player's own list, so a data file added there is expected here too. The names
    // are string views and need the conversion before they can be joined.
    for (std::string_view name : platform::dataFileNames) {
        files.insert("share/quorvane/data/" + std::string(name));
    }
    // Joined to share/quorvane/ and not to its data folder: storyboardPath has to bring any
    // subfolder itself.
    files.insert("share/quorvane/" + std::string(storyboardPath));
    return files;
}

}  // namespace quorvane::test
