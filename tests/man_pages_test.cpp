// The man pages are the programs' reference: every option a program's --help lists is in its
// page, so an option added to the program cannot go unnoticed in the documentation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/Programs.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

// Each installed program with its page in packaging/ (packaging/CMakeLists.txt installs both).
struct ManPage {
    const char* program;
    const char* source;
};
const std::vector<ManPage> manPages{
    {"quorvane", "quorvane.6.in"},
    {"quorvane-capture", "quorvane-capture.6.in"},
};

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Every option named anywhere in a --help text: "--name" and "-X", written as a word of their
// own ("non-zero" and "-500" are not options).
std::set<std::string> optionsIn(const std::string& help) {
    std::set<std::string> options;
    for (std::size_t i = 0; i < help.size(); ++i) {
        if (help[i] != '-' || (i > 0 && (isWordChar(help[i - 1]) || help[i - 1] == '-'))) {
            continue;
        }
        std::size_t end = i + 1;
        if (end < help.size() && help[end] == '-') {
            ++end;
            const std::size_t nameStart = end;
            while (end < help.size() &&
                   (std::islower(static_cast<unsigned char>(help[end])) ||
                    std::isdigit(static_cast<unsigned char>(help[end])) || help[end] == '-')) {
                ++end;
            }
            while (end > nameStart && help[end - 1] == '-') --end;
            if (end > nameStart && std::islower(static_cast<unsigned char>(help[nameStart]))) {
                options.insert(help.substr(i, end - i));
            }
        } else if (end < help.size() && std::isalpha(static_cast<unsigned char>(help[end])) &&
                   (end + 1 == help.size() || !isWordChar(help[end + 1]))) {
            options.insert(help.substr(i, 2));
        }
        i = end - 1;
    }
    return options;
}

// The roff source with font changes and zero-width marks taken out, and each minus sign
// written \- turned into '\x01', so a plain '-' (a hyphen, which man may render as U+2010)
// never counts as an option's dash.
std::string roffText(const std::string& roff) {
    std::string text;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] != '\\' || i + 1 == roff.size()) {
            text += roff[i];
            continue;
        }
        const char next = roff[i + 1];
        if (next == '-') {
            text += '\x01';
            ++i;
        } else if (next == '&' || next == '%') {
            ++i;
        } else if (next == 'f' && i + 2 < roff.size()) {
            // \fB, \f(BI, \f[BI]
            std::size_t end = i + 3;
            if (roff[i + 2] == '(') end = i + 5;
            if (roff[i + 2] == '[') end = roff.find(']', i) + 1;
            i = std::min(end, roff.size()) - 1;
        } else {
            text += roff[i];
        }
    }
    return text;
}

bool mentions(const std::string& text, const std::string& option) {
    std::string written = option;
    std::replace(written.begin(), written.end(), '-', '\x01');
    auto joins = [](char c) { return isWordChar(c) || c == '\x01' || c == '-'; };
    for (std::size_t at = text.find(written); at != std::string::npos;
         at = text.find(written, at + 1)) {
        const std::size_t after = at + written.size();
        if ((at == 0 || !joins(text[at - 1])) && (after == text.size() || !joins(text[after]))) {
            return true;
        }
    }
    return false;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const fs::path packaging = fs::path(QUORVANE_SOURCE_DIR) / "packaging";

}  // namespace

TEST(ManPages, ListEveryOptionTheProgramsHelpLists) {
    const std::vector<test::Program> built = test::builtPrograms();
    for (const ManPage& page : manPages) {
        const auto program = std::find_if(built.begin(), built.end(),
                                          [&](const auto& p) { return p.name == page.program; });
        ASSERT_NE(program, built.end()) << page.program;
        // No display: the player's --help then ends with "monitors: none found".
        const auto help = test::runProcess({program->path, "--help"},
                                           {"DISPLAY=", "WAYLAND_DISPLAY=", "LC_ALL=C"}, 60);
        ASSERT_EQ(help.exitCode, 0) << page.program << help.err;
        const std::set<std::string> options = optionsIn(help.out);
        ASSERT_TRUE(options.count("--help") && options.count("--version")) << help.out;

        const std::string text = roffText(readFile(packaging / page.source));
        ASSERT_FALSE(text.empty()) << page.source;
        std::string missing;
        for (const std::string& option : options) {
            if (!mentions(text, option)) missing += (missing.empty() ? "" : ", ") + option;
        }
        EXPECT_EQ(missing, "") << page.program << "'s --help lists options that its man page ("
                               << page.source << ") lacks: " << missing;
    }
}

// A new page in packaging/ is checked too, once it is in the table above.
TEST(ManPages, TheTableHoldsEveryPage) {
    std::set<std::string> sources, listed;
    for (const auto& entry : fs::directory_iterator(packaging)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".6.in")) sources.insert(name);
    }
    for (const ManPage& page : manPages) listed.insert(page.source);
    EXPECT_EQ(sources, listed);
}

// The reading above, on the forms the pages and the --help texts use.
TEST(ManPages, OptionsAreReadAsWords) {
    EXPECT_EQ(optionsIn("usage: p [-C DIR] [--size WxH] -o - | --no-dialog, (--opt=value)\n"
                        "  non-zero -500 to 500, x264, play/pause -ab"),
              (std::set<std::string>{"-C", "--size", "-o", "--no-dialog", "--opt"}));
    const std::string text = roffText(
        ".BR \\-\\-no\\-dialog \", \" \\fB\\-C\\fR\n"
        ".B \\-\\-parts\nnon-\\-join --fps \\-\\-\\&lossless\n");
    EXPECT_TRUE(mentions(text, "--no-dialog"));
    EXPECT_TRUE(mentions(text, "-C"));
    EXPECT_TRUE(mentions(text, "--lossless"));
    EXPECT_FALSE(mentions(text, "--no"));    // only part of --no-dialog
    EXPECT_FALSE(mentions(text, "--part"));  // only part of --parts
    EXPECT_FALSE(mentions(text, "--fps"));   // hyphens, not minus signs
    EXPECT_FALSE(mentions(text, "-j"));      // inside a word
    EXPECT_FALSE(mentions(text, "--join"));
}
