// The one-way layering of src/: every include of our own headers stays within what
// src/layers.txt allows its folder, so an include that runs up makes the tests fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Each layer with the layers it may include, from a table of "layer: below..." lines.
using LayerTable = std::map<std::string, std::set<std::string>>;

LayerTable readLayers(const fs::path& file) {
    LayerTable table;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::set<std::string>& allowed = table[line.substr(0, colon)];
        std::istringstream rest(line.substr(colon + 1));
        for (std::string below; rest >> below;) allowed.insert(below);
    }
    return table;
}

// The layer an include names by its first folder; the generated quorvane/ headers are cli's.
std::string layerOfInclude(const std::string& path) {
    const std::string folder = path.substr(0, path.find('/'));
    return folder == "quorvane" ? "cli" : folder;
}

// One line for every include under `src` that the table does not allow, and for every file in
// a folder the table does not know.
std::vector<std::string> wrongIncludes(const fs::path& src, const LayerTable& table) {
    std::vector<std::string> found;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+/[^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inl")) continue;
        const fs::path relative = fs::relative(entry.path(), src);
        const std::string layer = relative.begin()->string();
        const auto known = table.find(layer);
        if (relative.begin() == std::prev(relative.end()) || known == table.end()) {
            found.push_back(relative.string() + ": in no layer of the table");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string target = layerOfInclude(m[1].str());
            if (target == layer || !table.count(target)) continue;  // own folder, or not ours
            if (!known->second.count(target)) {
                found.push_back(relative.string() + ":" + std::to_string(number) + " includes " +
                                m[1].str() + ", but " + layer + " may not include " + target);
            }
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}  // namespace

TEST(Layering, EveryIncludeInTheSourcesRunsDown) {
    const fs::path src = fs::path(QUORVANE_SOURCE_DIR) / "src";
    const LayerTable table = readLayers(src / "layers.txt");
    ASSERT_GE(table.size(), 10u) << "src/layers.txt not read";
    EXPECT_EQ(joined(wrongIncludes(src, table)), "");
}

// A small tree that breaks the rules the real one keeps: the check must name every break.
// Its lowest layer, ff (as fixedfunction, which only one front end builds on), comes last.
TEST(Layering, AnUpwardIncludeIsFound) {
    const std::string root = quorvane::test::makeTempFolder("layering");
    const fs::path src = fs::path(root) / "src";
    write(src / "layers.txt",
          "# lowest first\nmath:\ngl: math\napp: math gl\nweb: math gl ff\ncli:\nff:\n");
    write(src / "math/Vec.h", "#include <cmath>\n#include \"math/Other.h\"\n");
    write(src / "gl/Frame.cpp",
          "#include \"gl/Frame.h\"\n#include \"math/Vec.h\"\n"
          "#include \"quorvane/Version.h\"\n");
    write(src / "app/Main.cpp", "#include \"gl/Frame.h\"\n#include \"support/Ours.h\"\n");
    write(src / "web/Main.cpp", "#include \"gl/Frame.h\"\n#include \"ff/Api.h\"\n");
    write(src / "ff/GL/gl.h", "#include <stddef.h>\n");
    write(src / "ff/Api.cpp", "#include \"ff/Api.h\"\n#include <GL/gl.h>\n");
    EXPECT_EQ(joined(wrongIncludes(src, readLayers(src / "layers.txt"))),
              "gl/Frame.cpp:3 includes quorvane/Version.h, but gl may not include cli\n");

    write(src / "math/Mat.cpp", "// lowest\n  #  include \"app/Main.h\"\n");
    write(src / "ff/Lines.cpp", "#include \"ff/Api.h\"\n#include \"gl/Frame.h\"\n");
    write(src / "app/Window.cpp", "#include \"ff/Api.h\"\n");
    write(src / "stray/Thing.h", "\n");
    write(src / "Loose.h", "\n");
    const std::vector<std::string> found = wrongIncludes(src, readLayers(src / "layers.txt"));
    const std::set<std::string> lines(found.begin(), found.end());
    EXPECT_EQ(lines, (std::set<std::string>{
                         "gl/Frame.cpp:3 includes quorvane/Version.h, but gl may not include cli",
                         "math/Mat.cpp:2 includes app/Main.h, but math may not include app",
                         "ff/Lines.cpp:2 includes gl/Frame.h, but ff may not include gl",
                         "app/Window.cpp:1 includes ff/Api.h, but app may not include ff",
                         "stray/Thing.h: in no layer of the table",
                         "Loose.h: in no layer of the table",
                     }));
}
