#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CaptureOptions.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using quorvane::test::buildDir;
using quorvane::test::runProcess;
namespace fs = std::filesystem;

namespace {

std::string capture() { return buildDir() + "/quorvane-capture"; }

// A scratch folder with data/ linked to the build's data and a short music file of our own.
class CaptureVideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        fs::create_directories(dir / "data");
        for (const auto& entry : fs::directory_iterator(fs::path(buildDir()) / "data")) {
            if (entry.path().filename() != "quorvane.ogg") {
                fs::create_symlink(entry.path(), dir / "data" / entry.path().filename());
            }
        }
        const auto r = runProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=20", "-c:a", "libvorbis",
                                   (dir / "data" / "quorvane.ogg").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    std::string probe(const std::string& file, const std::string& entries) {
        return runProcess({"ffprobe", "-v", "error", "-count_frames", "-show_entries", entries,
                           "-of", "default=noprint_wrappers=1", file})
            .out;
    }

    quorvane::test::TempFolder scratch{"video"};
    const fs::path dir = scratch.path();
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(CaptureFrames, CountCoversTheHalfOpenSpan) {
    using quorvane::capture::frameCount;
    EXPECT_EQ(frameCount(0.0, 1.0, 60), 60);
    EXPECT_EQ(frameCount(0.0, 141.7, 60), 8502);
    EXPECT_EQ(frameCount(2.0, 2.5, 10), 5);
    EXPECT_EQ(frameCount(0.0, 0.01, 60), 1);
    EXPECT_EQ(frameCount(1.0, 1.0, 60), 0);
    EXPECT_EQ(frameCount(0.1, 0.4, 10), 3);
    EXPECT_EQ(frameCount(17.9, 18.1, 20), 4);
}

TEST_F(CaptureVideoTest, PngFolderHoldsEveryFrameAndTwoRunsAgree) {
    for (const char* name : {"a", "b"}) {
        const auto r = runProcess({capture(), "-C", dir.string(), "--from", "8", "--to", "8.25",
                                   "--fps", "20", "--size", "64x48", "-o", std::string(name) + "/"},
                                  {}, 120);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Not a terminal: plain progress lines.
        EXPECT_NE(r.err.find("5/5 frames"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "a")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names,
              (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png",
                                        "frame-000003.png", "frame-000004.png"}));
    for (const auto& n : names) EXPECT_EQ(slurp(dir / "a" / n), slurp(dir / "b" / n)) << n;
}

TEST_F(CaptureVideoTest, VideoHasEveryFrameTheSizeAndTheMusic) {
    const std::string out = (dir / "clip.mp4").string();
    const auto r = runProcess({capture(), "-C", dir.string(), "--from", "1", "--to", "2", "--fps",
                               "25", "--size", "128x96", "-o", out},
                              {}, 300);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string video = probe(out, "stream=codec_name,width,height,pix_fmt,nb_read_frames");
    EXPECT_NE(video.find("codec_name=h264"), std::string::npos) << video;
    EXPECT_NE(video.find("width=128"), std::string::npos) << video;
    EXPECT_NE(video.find("height=96"), std::string::npos) << video;
    EXPECT_NE(video.find("pix_fmt=yuv420p"), std::string::npos) << video;
    EXPECT_NE(video.find("nb_read_frames=25"), std::string::npos) << video;
    EXPECT_NE(video.find("codec_name=aac"), std::string::npos) << video;
}

TEST_F(CaptureVideoTest, BenchWritesOneCsvLinePerFrameAndEndsWithASummary) {
    const std::string csv = (dir / "b.csv").string();
    const auto r = runProcess({capture(), "-C", dir.string(), "--bench", "--from", "17.9", "--to",
                               "18.1", "--fps", "20", "--size", "64x48", "--csv", csv},
                              {}, 120);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::stringstream in(slurp(csv));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "time,ms,rows");
    EXPECT_EQ(lines[1].rfind("17.900000,", 0), 0u) << lines[1];
    // 17.9 and 17.95 s show rows 3 and 4; from 18 s rows 6 and 5 (layer 10 first).
    EXPECT_NE(lines[1].find(",3 4"), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find(",6 5"), std::string::npos) << lines[3];
    std::vector<std::string> out;
    std::stringstream report(r.out);
    for (std::string l; std::getline(report, l);) out.push_back(l);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out.back().rfind("bench: 4 frames at 64x48", 0), 0u) << out.back();
    EXPECT_NE(r.out.find("3 4 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("total"), std::string::npos) << r.out;
}

TEST_F(CaptureVideoTest, RefusesBeforeRenderingWhatItCannotDo) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* message;
    };
    const std::vector<Case> cases{
        {{"--from", "0", "--to", "1", "-o", "/nonexistent/x.mp4"}, {}, "/nonexistent/x.mp4"},
        {{"--from", "0", "--to", "1", "-o", "x.mp4"}, {"PATH=/nonexistent"}, "ffmpeg"},
        {{"--bench", "--plot", "p.png"}, {"PATH=/nonexistent"}, "gnuplot"},
        {{"--from", "2", "--to", "1", "-o", "x/"}, {}, "--to"},
        {{"--fps", "0", "-o", "x/"}, {}, "--fps"},
        {{"--crf", "52", "-o", "x.mp4"}, {}, "--crf"},
        {{"--at", "1", "--from", "0", "-o", "x.png"}, {}, "--at"},
        {{"--bench", "-o", "x.mp4"}, {}, "--bench"},
        {{"--from", "0", "--to", "1"}, {}, "-o"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{capture(), "-C", dir.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProcess(argv, c.env, 30);
        EXPECT_NE(r.exitCode, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "x.mp4"));
}
