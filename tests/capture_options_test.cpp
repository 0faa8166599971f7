// The capture's command line as a user meets it: every row is a real run of the program, its
// exit status and the one line it prints on stderr.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CaptureOptions.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using quorvane::test::buildDir;
using quorvane::test::runProcess;
namespace fs = std::filesystem;

namespace {

// One run of the program and what it must give. The rows further down fill it by position, so a
// new member belongs at the end with a default, as `env` has, or each existing row would need
// changing.
struct Row {
    std::vector<std::string> args;  // after the program and -C with the build's data (unless given)
    // Picks how strictly `message` is compared: 2 is a refused command line and asks for the exact
    // text, 1 is a failure while running and asks only for its beginning, 0 is success.
    int status;
    // The whole stderr (status 2), or how its one line begins (status 1); status 0: nothing on
    // stderr, or, for a sequence, progress ending in a summary.
    std::string message;
    // "NAME=value" entries handed to the run. Rows use them to force failures that arguments alone
    // cannot cause, such as a video driver that does not exist or a PATH without ffmpeg.
    std::vector<std::string> env = {};
};

class CaptureOptionsTest : public ::testing::Test {
  protected:
    // Runs before the test body. Its ASSERT stops the test when there is no scratch folder, so no
    // row ever writes to a path built from a failed one.
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        // An ffmpeg that takes nothing: the encoder fails after drawing has begun.
        fs::create_directories(dir / "bin");
        // The stream is a temporary, so the script is written out and closed by the end of this
        // statement. That matters because Linux refuses to execute a file that is still open for
        // writing.
        std::ofstream(dir / "bin" / "ffmpeg") << "#!/bin/sh\nexit 1\n";
        // A newly created file has no execute permission, and without it the search through PATH
        // would not accept this script as ffmpeg.
        fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_all);
    }

    // Only builds the path and creates nothing. Rows that mean a folder of frames add the "/"
    // themselves, since joining a plain name leaves none at the end.
    std::string at(const std::string& name) const { return (dir / name).string(); }

    // Uses EXPECT throughout, so a row that fails is reported and the rows after it still run.
    // Each message carries the row's arguments, because every row fails on the same few source
    // lines.
    void check(const Row& row) {
        std::vector<std::string> argv{buildDir() + "/quorvane-capture"};
        // An option comes once: a row with its own -C goes without the build's.
        if (std::find(row.args.begin(), row.args.end(), "-C") == row.args.end()) {
            // Goes in before the row's own arguments, so a row that ends in an option without its
            // value, such as a lone "--at", still ends the command line that way.
            argv.insert(argv.end(), {"-C", buildDir()});
        }
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        std::string joined;
        for (const auto& a : row.args) joined += a + " ";
        const auto r = runProcess(argv, row.env, 120);
        EXPECT_EQ(r.exitCode, row.status) << joined << "\n" << r.err;
        if (row.status == 2) {
            // Compared whole, final newline included, so the messages of status 2 rows must end in
            // "\n" and any extra line on stderr fails the row.
            EXPECT_EQ(r.err, row.message) << joined;
        } else if (row.status == 1) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: 0 when stderr begins with the message, npos otherwise. A row can thus
            // give "quorvane-capture: ffmpeg " and leave the rest of the line open.
            EXPECT_EQ(r.err.rfind(row.message, 0), 0u) << joined << "\n" << r.err;
            // The prefix says nothing of what follows it, so the newlines are counted too: exactly
            // one means a single, finished line.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << "\n" << r.err;
        } else if (row.message.empty()) {
            EXPECT_EQ(r.err, "") << joined;
        } else {
            // Looked for anywhere, because the progress text comes before the summary the row asks
            // for.
            EXPECT_NE(r.err.find(row.message), std::string::npos) << joined << "\n" << r.err;
        }
        // Holds for every status. No row here sends its video to standard output, so whatever
        // appears there is a mistake.
        EXPECT_EQ(r.out, "") << joined;
    }

    // Must stay declared before `dir`: members are initialised in the order of declaration, and
    // `dir` reads the path of this folder.
    quorvane::test::TempFolder scratch{"capture-options"};
    const fs::path dir = scratch.path();
};

const std::string p = "quorvane-capture: ";

}  // namespace

// The rows share one scratch folder and run in order, and the checks after the loop look at what
// all of them together left there. A new row that succeeds under a new name must therefore be
// added to the final list as well.
TEST_F(CaptureOptionsTest, EveryRowEndsWithItsStatusAndOneLine) {
    const std::string png = at("f.png");
    // Some expected numbers follow from the arguments. From 1 to 1.05 s at 60 frames per second is
    // 0.05 x 60 = 3 frames; one second at 10 per second is 10 frames, too few for 11 parts; and
    // 4100 pixels supersampled by 2 is 8200, over the limit of 8192.
    const std::vector<Row> rows{
        // Both forms of every option that takes a value.
        {{"--at=0.5", "--size=32x16", "-o", png}, 0, ""},
        {{"--at", "0.5", "--fps=30000/1001", "--size", "32x16", "-o", png}, 0, ""},
        {{"--from=1", "--to=1.05", "--fps=60", "--size=32x16", "-o", at("seq") + "/"},
         0,
         "3 frames in "},
        {{"--size=15x64", "--at=1", "-o", png},
         2,
         p + "--size: expected WxH with each side in 16..8192: 15x64\n"},
        {{"--size", "8193x64", "--at", "1", "-o", png},
         2,
         p + "--size: expected WxH with each side in 16..8192: 8193x64\n"},
        // Seconds are decimal only: no strtod spellings (hexadecimal, exponents, inf, nan,
        // spaces), none of which a person means as a time.
        {{"--at=0.5", "--at=0.5", "-o", png}, 2, p + "--at is given twice; give it once\n"},
        {{"-o", png, "--at=1", "-o", png}, 2, p + "-o is given twice; give it once\n"},
        {{"--at=010", "--size=32x16", "-o", png}, 0, ""},
        {{"--at=+.5", "--size=32x16", "-o", png}, 0, ""},
        {{"--at", "nan", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5: nan\n"},
        {{"--at", "1s", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5: 1s\n"},
        {{"--at", "0x10", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5: 0x10\n"},
        {{"--at", "inf", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5: inf\n"},
        {{"--at", "1e1", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5: 1e1\n"},
        {{"--at", " 5", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5:  5\n"},
        {{"--at", "5 ", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5: 5 \n"},
        {{"--at", "1,5", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5: 1,5\n"},
        {{"--at", ".", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5: .\n"},
        {{"--at", "-", "-o", png},
         2,
         p + "--at: expected seconds as a decimal number such as 12.5: -\n"},
        {{"--at=200", "-o", png}, 2, p + "--at 200: the piece runs from 0 to 141.7 s\n"},
        {{"--from=-1", "-o", at("x") + "/"},
         2,
         p + "--from -1 --to 141.7: the piece runs from 0 to 141.7 s; give times inside it\n"},
        {{"--from=3", "--to=2", "-o", at("x") + "/"}, 2, p + "--to must be later than --from\n"},
        {{"--fps=0", "-o", at("x") + "/"},
         2,
         p + "--fps: expected N or N/D (such as 60 or 30000/1001) up to 1000 frames per "
             "second: 0\n"},
        {{"--fps", "29.97", "-o", at("x") + "/"},
         2,
         p + "--fps: expected N or N/D (such as 60 or 30000/1001) up to 1000 frames per "
             "second: 29.97\n"},
        {{"--crf=64", "-o", at("x.mp4")},
         2,
         p + "--crf: expected a whole number 0..51 (H.264) or 0..63 (VP9): 64\n"},
        {{"--crf=52", "-o", at("x.mp4")},
         2,
         p + "--crf: expected a whole number 0..51 for H.264: 52\n"},
        {{"--preset=fastest", "-o", at("x.mp4")},
         2,
         p + "--preset: expected one of ultrafast, superfast, veryfast, faster, fast, medium, "
             "slow, slower, veryslow, placebo: fastest\n"},
        {{"--to=1", "-o", at("x.avi")},
         2,
         p + "-o " + at("x.avi") +
             ": expected OUT.mp4 or OUT.mkv (H.264 + AAC), OUT.webm (VP9 + Opus), - "
             "(YUV4MPEG2 on standard output) or a folder DIR/ (PNG frames and audio.wav)\n"},
        {{"--csv=", "--bench"}, 2, p + "--csv: empty path\n"},
        {{"--at=1", "--from=0", "-o", png},
         2,
         p + "--at draws one frame; it does not take --from or --to\n"},
        {{"--bench", "-o", png},
         2,
         p + "--bench writes no frames; use --csv or --plot for its results\n"},
        {{"--at=1", "--csv=c.csv", "-o", png}, 2, p + "--csv and --plot belong to --bench\n"},
        {{"--size=64x48"},
         2,
         p + "nothing to do: give --at T, a span with -o, or --bench (see --help)\n"},
        {{"--from=1"}, 2, p + "no output: give -o\n"},
        {{"--at=1", "-o", png, "extra"}, 2, p + "unexpected argument \"extra\" (see --help)\n"},
        {{"--fps=60=1", "-o", at("x") + "/"},
         2,
         p + "--fps: expected N or N/D (such as 60 or 30000/1001) up to 1000 frames per "
             "second: 60=1\n"},
        {{"--frobnicate=1"}, 2, p + "unknown option --frobnicate=1 (see --help)\n"},
        {{"--bench=1"}, 2, p + "unknown option --bench=1 (see --help)\n"},
        {{"--at"}, 2, p + "--at needs a value\n"},
        {{"--at=1", "-o", "/nonexistent-folder/x.png"},
         2,
         p + "/nonexistent-folder/x.png: No such file or directory\n"},
        {{"--at=1", "-o", png, "-C", "/nonexistent-folder"},
         2,
         p + "-C /nonexistent-folder: No such file or directory\n"},
        {{"--to=1", "-o", at("x.mp4")},
         2,
         p + "the ffmpeg program is not installed (needed for video)\n",
         {"PATH=/nonexistent"}},
        // Failing while running: the renderer, the encoder, the disk.
        {{"--at=1", "--size=32x16", "-o", png},
         1,
         p + "cannot start the offscreen video driver",
         {"SDL_VIDEODRIVER=none-such"}},
        {{"--to=0.1", "--size=32x16", "-o", at("r") + "/"},
         1,
         p + "cannot start the offscreen video driver",
         {"SDL_VIDEODRIVER=none-such"}},
        {{"--bench", "--to=0.1", "--size=32x16"},
         1,
         p + "cannot start the offscreen video driver",
         {"SDL_VIDEODRIVER=none-such"}},
        {{"--from=1", "--to=1.5", "--size=32x16", "-o", at("enc.mp4")},
         1,
         p + "ffmpeg ",
         {"PATH=" + (dir / "bin").string()}},
        // --at writes PNG data, under a PNG name only.
        {{"--at=1", "-o", at("r.jpg")},
         2,
         p + "-o " + at("r.jpg") + ": --at writes a PNG file; give a name ending in .png\n"},
        {{"--at=1", "-o", at("r.tiff")},
         2,
         p + "-o " + at("r.tiff") + ": --at writes a PNG file; give a name ending in .png\n"},
        {{"--at=1", "-o", at("r")},
         2,
         p + "-o " + at("r") + ": --at writes a PNG file; give a name ending in .png\n"},
        {{"--at=1", "--size=32x16", "-o", at("upper.PNG")}, 0, ""},
        {{"--to=1", "--lossless", "-o", at("x.mp4")},
         2,
         p + "-o " + at("x.mp4") +
             ": --lossless writes FFV1 in Matroska; give a name ending in .mkv\n"},
        {{"--at=1", "--supersample=5", "-o", png}, 2, p + "--supersample: expected 2, 3 or 4: 5\n"},
        {{"--at=1", "--size=4100x100", "--supersample=2", "-o", png},
         2,
         p + "--supersample 2 at 4100x100 draws at 8200x200; each side drawn is at most 8192\n"},
        {{"--at=1", "--lossless", "-o", png},
         2,
         p + "--lossless belongs to a video of a span (-o OUT.mkv)\n"},
        {{"--to=1", "--part=3/2", "-o", at("x.mp4")},
         2,
         p + "--part: expected K/N with 1 <= K <= N <= 1000: 3/2\n"},
        {{"--to=1", "--part=1/0", "-o", at("x.mp4")},
         2,
         p + "--part: expected K/N with 1 <= K <= N <= 1000: 1/0\n"},
        {{"--from=1", "--to=2", "--fps=10", "--part=1/11", "-o", at("x.mp4")},
         2,
         p + "--part 1/11: the span has only 10 frames\n"},
        {{"--to=1", "--part=1/2", "-o", at("x") + "/"},
         2,
         p + "-o " + at("x") + "/: --part writes a video (OUT.mp4, OUT.mkv or OUT.webm)\n"},
        {{"--at=1", "--part=1/2", "-o", png}, 2, p + "--part belongs to a video of a span\n"},
        {{"--join", at("x.mp4")}, 2, p + "--join " + at("x.mp4") + ": name the parts\n"},
        {{"--join", at("x.mp4"), "--fps=30", at("a.mp4")},
         2,
         p + "--join takes -C and the part files, not --fps\n"},
        {{"--join", at("x.avi"), at("a.mp4")},
         2,
         p + "--join " + at("x.avi") + ": the joined video is OUT.mp4, OUT.mkv or OUT.webm\n"},
    };
    for (const Row& row : rows) check(row);
    // Many refused rows name this folder as their output, so its absence shows that a refusal
    // comes before the output folder is made.
    EXPECT_FALSE(fs::exists(dir / "x"));
    // A folder whose drawing never began holds no sound of frames that do not exist.
    EXPECT_FALSE(fs::exists(dir / "r" / "audio.wav"));
    // The first two were refused for their names. The last had its encoder fail after drawing
    // began, and even then no partial video may stay under the name asked for.
    for (const char* name : {"r.jpg", "r.tiff", "enc.mp4"}) EXPECT_FALSE(fs::exists(dir / name));
    // Nothing but the finished outputs: no temporary is left behind.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared with a fixed list.
    std::sort(left.begin(), left.end());
    // "bin" comes from SetUp, and "r" is the folder of the run whose video driver failed, which
    // stays behind without its sound. The other three are the outputs of successful rows. Only the
    // top level is listed, so the contents of "seq" are not checked here.
    EXPECT_EQ(left, (std::vector<std::string>{"bin", "f.png", "r", "seq", "upper.PNG"}));
}

// Holds three things together: the list of option names in the code, the help text and the command
// line parser. An option that is in the list but absent from either of the others fails here under
// its own name.
TEST(CaptureOptionNames, HelpShowsEachAndTheCommandLineTakesEach) {
    const auto names = quorvane::capture::captureOptionNames();
    const std::string capture = buildDir() + "/quorvane-capture";
    const std::string help = runProcess({capture, "--help"}).out;
    // The loop below would pass on an empty list without checking anything, so a few options known
    // to exist are looked for first.
    for (const char* name : {"--at", "-o", "--size", "--join", "--help"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    for (const std::string& name : names) {
        // As a word of its own: "--to" inside "--to B", not inside "--topmost".
        const std::regex word("(^|[ \\[])" + name + "([ =\\]\\n]|$)");
        // The character after the name decides. In "--to B" it is a space and matches; in
        // "--topmost" it is "p" and does not, so a longer option cannot stand in for a shorter
        // one. The name goes into the pattern unescaped, which works while names hold only
        // letters, digits and dashes.
        EXPECT_TRUE(std::regex_search(help, word)) << name;
        // Known to the command line: with a value or an operand after it, --version (or
        // --help) answers on stdout.
        const auto r = runProcess({capture, name, "x", "--version"});
        // The "x" serves as the value of an option that takes one and as a stray operand for one
        // that does not, so the same command line suits both kinds. An unknown option would end
        // with 2 instead, as the --frobnicate row shows.
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_NE(r.out, "") << name;
    }
}
