// How every program reads its command line, and where the programs find their data.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "platform/DataFolder.h"
#include "player/Storyboard.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Programs.h"
#include "support/TempFolder.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

// What one parse leaves behind, copied out because the CommandLine itself is local to parse()
// below. An empty code means the program should carry on; a set code, zero included, means it
// should exit with that value.
struct Outcome {
    std::optional<int> code;
    std::string out, err;
    std::vector<cli::GivenOption> given;
    std::vector<std::string> operands;
};

// Runs the arguments through a fresh CommandLine with three options: -o takes a value and has only
// its short form, --seconds takes a value and has only its long form, --stats is a plain flag. The
// arguments come by value because the argv built from them needs writable characters.
Outcome parse(std::vector<std::string> args) {
    cli::CommandLine line("prog", "usage: prog [-o FILE] [--seconds N] [--stats] IN...\n",
                          {{"o", 'o', true}, {"seconds", 0, true}, {"stats"}});
    // The program name goes in before any pointer is taken: inserting can move the strings, which
    // would leave pointers collected earlier dangling.
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The closing null follows the convention of main's argv. It is not counted, so the count
    // passed on comes from args and not from argv.
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome o;
    o.code = line.parse(static_cast<int>(args.size()), argv.data());
    // Fetching the text also ends the capture. Both streams must be released on each call, since
    // gtest allows one capture per stream at a time and the next parse() starts new ones.
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    o.given = line.given();
    o.operands = line.operands();
    return o;
}

}  // namespace

TEST(CommandLine, OptionsAndOperandsComeInAnyOrder) {
    for (int round = 0; round < 2; ++round) {  // a second parse starts afresh
        const Outcome o =
            parse({"in1", "-o", "f.ogg", "--seconds=3", "in2", "--stats", "--", "--not-an-option"});
        // This asks whether the optional is empty, not whether its value is zero: a code of 0, as
        // --help gives, would fail here.
        EXPECT_FALSE(o.code);
        ASSERT_EQ(o.given.size(), 3u);
        EXPECT_EQ(o.given[0].name, "o");
        EXPECT_EQ(o.given[0].value, "f.ogg");
        EXPECT_EQ(o.given[1].name, "seconds");
        EXPECT_EQ(o.given[1].value, "3");
        EXPECT_EQ(o.given[2].name, "stats");
        // The "--" itself is dropped, and what follows it is an operand even with leading dashes.
        EXPECT_EQ(o.operands, (std::vector<std::string>{"in1", "in2", "--not-an-option"}));
        EXPECT_EQ(o.out + o.err, "");
    }
}

TEST(CommandLine, HelpAndVersionAnswerOnStdoutAndEndWithZero) {
    const Outcome help = parse({"--seconds", "2", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, "usage: prog [-o FILE] [--seconds N] [--stats] IN...\n");
    EXPECT_EQ(parse({"-h"}).out, help.out);
    const Outcome version = parse({"--version"});
    EXPECT_EQ(version.code, 0);
    // The version macro is joined to its neighbours as adjacent literals, so it has to be defined
    // as a quoted string.
    EXPECT_EQ(version.out, "prog " QUORVANE_PROJECT_VERSION "\n");
    EXPECT_EQ(help.err + version.err, "");
}

// Each case pairs the arguments with the whole of stderr. The first bad argument decides: "--bogus
// --help" reports the unknown option and prints no help. A flag given a value, as in --stats=1,
// counts as unknown and is quoted in full.
TEST(CommandLine, BadOptionsAreOneLineAndExitTwo) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--bogus"}, "prog: unknown option --bogus (see --help)\n"},
        {{"-x"}, "prog: unknown option -x (see --help)\n"},
        {{"--o", "f"}, "prog: unknown option --o (see --help)\n"},  // -o has no long form
        {{"--stats=1"}, "prog: unknown option --stats=1 (see --help)\n"},
        {{"in", "--seconds"}, "prog: --seconds needs a value\n"},
        {{"-o"}, "prog: -o needs a value\n"},
        {{"--bogus", "--help"}, "prog: unknown option --bogus (see --help)\n"},
        // Twice, in any of its spellings, with the same value or another.
        {{"--seconds", "1", "--seconds=1"}, "prog: --seconds is given twice; give it once\n"},
        {{"-o", "a", "in", "-ob"}, "prog: -o is given twice; give it once\n"},
        {{"--stats", "--stats"}, "prog: --stats is given twice; give it once\n"},
    };
    for (const auto& [args, message] : cases) {
        const Outcome o = parse(args);
        EXPECT_EQ(o.code, 2) << args.front();
        EXPECT_EQ(o.err, message);
        EXPECT_EQ(o.out, "");
    }
}

TEST(CommandLine, ARepeatableOptionKeepsEveryValueInOrder) {
    // Built by hand because the option table in parse() has no repeatable option.
    cli::CommandLine line("prog", "usage: prog [--only NAME]...\n",
                          {{.name = "only", .takesValue = true, .repeatable = true}});
    std::vector<std::string> args{"prog", "--only", "a", "--only=b", "--only", "a"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    EXPECT_FALSE(line.parse(static_cast<int>(argv.size()), argv.data()));
    ASSERT_EQ(line.given().size(), 3u);
    EXPECT_EQ(line.given()[0].value, "a");
    EXPECT_EQ(line.given()[1].value, "b");
    // The second "a" stays a separate entry: values are neither merged nor sorted.
    EXPECT_EQ(line.given()[2].value, "a");
}

TEST(CommandLine, NumbersAreDecimalOnly) {
    const std::vector<std::pair<std::string, double>> accepted{
        {"12", 12.0}, {"010", 10.0},    {"0.5", 0.5},    {".5", 0.5},
        {"5.", 5.0},  {"-0.25", -0.25}, {"+37.5", 37.5}, {"141.7", 141.7}};
    for (const auto& [text, value] : accepted) {
        // No accepted case equals -1, so a call that returned true without storing its result
        // would be caught. "010" must give 10, not the octal 8.
        double v = -1.0;
        EXPECT_TRUE(cli::parseDecimal(text, v)) << text;
        EXPECT_EQ(v, value) << text;
    }
    // What strtod would take and no one means as a number of seconds, and the rest.
    for (const char* text : {"", "0x10", "0X1p4", "1e3", "1E-2", "inf", "-infinity", "nan", " 5",
                             "5 ", "1,5", ".", "-", "+-1", "--1", "1.2.3", "5s", "\t1"}) {
        double v = -1.0;
        EXPECT_FALSE(cli::parseDecimal(text, v)) << text;
        // A refused text leaves the caller's variable as it was, so a default set beforehand
        // survives.
        EXPECT_EQ(v, -1.0) << text;
    }
    // Four hundred nines are well formed but far beyond the largest double, about 1.8e308, so the
    // number is refused rather than turned into infinity.
    double huge = 0.0;
    EXPECT_FALSE(cli::parseDecimal(std::string(400, '9'), huge));
}

TEST(CommandLine, TheOptionListIsMadeFromTheOptions) {
    const std::vector<cli::OptionSpec> options{
        {"o", 'o', true, "FILE", "where to write"},
        {"seconds", 0, true, "N", "how long\nto run"},
        {"stats"},  // no help: the usage names it elsewhere
        {"longer-than-the-column", 0, false, "", "one line"},
    };
    // Help starts at column 12 if the option leaves at least two spaces before it. "  -o FILE" is
    // 9 characters and gets 3 spaces; "  --version" is 11, so its two spaces push the help to
    // column 13. Continuation lines are indented by the full 12.
    EXPECT_EQ(cli::optionList(options, 12),
              "  -o FILE   where to write\n"
              "  --seconds N  how long\n"
              "            to run\n"
              "  --longer-than-the-column  one line\n"
              "  --help    show this text\n"
              "  --version  show the version\n");
    // Unlike the list above, the names include --stats, which has no help text. --help and
    // --version are added to both.
    EXPECT_EQ(cli::writtenNames(options),
              (std::vector<std::string>{"-o", "--seconds", "--stats", "--longer-than-the-column",
                                        "--help", "--version"}));
}

TEST(CommandLine, EveryProgramSharesTheConventions) {
    const std::string build = test::buildDir();
    for (const auto& [name, path] : test::builtPrograms()) {
        const auto help = test::runProcess({path, "--help"});
        EXPECT_EQ(help.exitCode, 0) << name;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << name;
        const auto bad = test::runProcess({path, "--bogus", "x"});
        EXPECT_EQ(bad.exitCode, 2) << name;
        EXPECT_EQ(bad.err, name + ": unknown option --bogus (see --help)\n");
        EXPECT_EQ(bad.out, "") << name;
    }
    // Missing or extra operands: one line naming the program, exit 2.
    const std::vector<std::vector<std::string>> incomplete{
        {build + "/tools/assets/pictures/quorvane-pictures"},
        {build + "/tools/assets/meshes/quorvane-meshgen", "a", "b"},
        {build + "/tools/assets/banner/quorvane-banner", "font.ttf"},
        {build + "/tools/assets/icon/quorvane-icon", "/tmp", "--size", "12"},
        {build + "/quorvane", "extra"},
    };
    for (const auto& argv : incomplete) {
        const auto r = test::runProcess(argv);
        EXPECT_EQ(r.exitCode, 2) << argv.front();
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

namespace {

// Lays out a working folder beside an installed tree, with bin and share under one prefix. Each
// test gets its own copy, with the data folders present but empty.
class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(work / "data");
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share/quorvane/data");
    }
    // The parent folder must exist already, as a stream that fails to open reports nothing here.
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    // Must stay ahead of the paths below: members are initialised in order of declaration, and
    // those paths are built from it.
    test::TempFolder root{"datafolder"};
    fs::path work = fs::path(root.path()) / "work";
    fs::path prefix = fs::path(root.path()) / "prefix";
    // Only a path; the program file is never created. The search gets from it to the installed
    // share folder beside bin.
    fs::path program = prefix / "bin/quorvane";
};

}  // namespace

TEST_F(DataFolderTest, WorkingFolderFirstThenTheInstalledData) {
    touch(prefix / "share/quorvane/data/dom.jpg");
    // A data/ without any of the piece's files is someone else's.
    touch(work / "data/notes.txt");
    auto found = platform::findDataFolder(work, program);
    // The root is the folder that holds data/, not data/ itself.
    EXPECT_EQ(found.root, prefix / "share/quorvane");
    EXPECT_EQ(found.looked, (std::vector<fs::path>{work, prefix / "share/quorvane"}));
    // One file of the piece is enough: the piece goes on without a missing picture.
    touch(work / "data/quorvane.ogg");
    found = platform::findDataFolder(work, program);
    EXPECT_EQ(found.root, work);
    // The search stops at the first folder that serves, so the installed one is not listed as
    // looked at.
    EXPECT_EQ(found.looked, std::vector<fs::path>{work});
}

TEST_F(DataFolderTest, NoneFoundListsEveryFolderTried) {
    const auto found = platform::findDataFolder(work, program);
    EXPECT_TRUE(found.root.empty());
    EXPECT_EQ(found.looked, (std::vector<fs::path>{work, prefix / "share/quorvane"}));
    // Run from the installed folder itself: tried once.
    EXPECT_EQ(platform::findDataFolder(prefix / "share/quorvane", program).looked.size(), 1u);
}

// One file is good, four exist in forms that can't be read as files, and the rest are absent, so
// every name but dom.jpg should be reported.
TEST_F(DataFolderTest, EachUnusableFileIsNamedWithItsCause) {
    touch(work / "data/dom.jpg");
    fs::create_directories(work / "data/move.png");
    ASSERT_TRUE(
        test::makeNotAFile((work / "data/rcube23.rad").string(), test::NotAFile::NamedPipe));
    ASSERT_TRUE(test::makeNotAFile((work / "data/quorvane.ogg").string(), test::NotAFile::Device));
    ASSERT_TRUE(test::makeNotAFile((work / "data/ktex.jpg").string(), test::NotAFile::LinkLoop));
    std::map<std::string, std::string> said;
    for (const auto& p : platform::dataFileProblems(work)) said[p.name] = p.reason;
    EXPECT_EQ(said.size(), platform::dataFileNames.size() - 1);
    // Uses count because indexing the map would insert an empty entry for dom.jpg and upset the
    // size compared further down.
    EXPECT_EQ(said.count("dom.jpg"), 0u);
    EXPECT_EQ(said["move.png"], "a folder, not a file");
    EXPECT_EQ(said["rcube23.rad"], "a named pipe, not a file");
    EXPECT_EQ(said["quorvane.ogg"], "a device, not a file");
    EXPECT_EQ(said["ktex.jpg"], "a loop of symbolic links");
    EXPECT_EQ(said["credits.png"], "no such file");
    const auto missing = platform::missingDataFiles(work);
    // The list of missing files also covers those that exist but are unusable, so it matches the
    // problems in number.
    EXPECT_EQ(missing.size(), said.size());
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "dom.jpg"), 0);
}

TEST(DataFolder, NamesEveryGeneratedFile) {
    std::set<std::string> generated, listed;
    for (const auto& e : fs::directory_iterator(test::buildDir() + "/data")) {
        generated.insert(e.path().filename().string());
    }
    for (std::string_view name : platform::dataFileNames) listed.emplace(name);
    // Beside the piece's files, the player's seek previews.
    listed.emplace(std::filesystem::path(storyboardPath).filename().string());
    // Comparing whole sets catches both directions: a generated file nobody listed, and a listed
    // file the build did not make.
    EXPECT_EQ(generated, listed);
}
