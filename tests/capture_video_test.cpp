/*
 * Runs the built quorvane-capture program as a child process and checks what it leaves: frame
 * folders, video files, CSV, standard output, exit codes and messages. Two tests instead call the
 * frame arithmetic and span checks directly, without a process. The others share a fixture whose
 * scratch folder is handed to the program with -C, so relative output names land there, and then
 * read the results back through ffprobe, ffmpeg or plain byte reads. The last group reuses that
 * fixture to render numbered parts first, join them, and compare the joined file with one uncut
 * render.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CaptureOptions.h"
#include "support/Files.h"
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
    // captureFolder gives back an empty string when it succeeds, so comparing with "" puts its
    // error text into the failure message. A failed ASSERT here keeps the test body from running.
    // The 20 is the length of the music in seconds, which the test from 19.5 to 20.5 s relies on.
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ASSERT_EQ(quorvane::test::captureFolder(dir.string(), 20), "");
    }

    // Gives ffprobe's answer as key=value lines, one per line. Because of -count_frames the
    // streams are really decoded, which is what fills nb_read_frames. The exit code is dropped:
    // when ffprobe fails, the caller sees it as text that is not found.
    std::string probe(const std::string& file, const std::string& entries) {
        return runProcess({"ffprobe", "-v", "error", "-count_frames", "-show_entries", entries,
                           "-of", "default=noprint_wrappers=1", file})
            .out;
    }

    // Must stay declared before dir, which takes its value from scratch.path(): members are
    // initialised in the order they are declared.
    quorvane::test::TempFolder scratch{"video"};
    const fs::path dir = scratch.path();
};

// Reads bytes unchanged. A file that cannot be opened yields an empty string rather than a
// failure, so comparing two missing files would pass.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// A frame belongs to the span when its time is at or after the start and before the end. From 0 to
// 1 s at 60 fps, frame 59 lies at 0.983 s and counts, while frame 60 lies at exactly 1 s and does
// not.
TEST(CaptureFrames, CountCoversTheHalfOpenSpan) {
    using quorvane::capture::frameCount;
    using quorvane::capture::FrameRate;
    using quorvane::capture::frameTime;
    EXPECT_EQ(frameCount(0.0, 1.0, {60, 1}), 60);
    EXPECT_EQ(frameCount(0.0, 141.7, {60, 1}), 8502);
    EXPECT_EQ(frameCount(2.0, 2.5, {10, 1}), 5);
    // Shorter than one frame period (0.0167 s), yet frame 0 lies at the start itself and counts.
    // An empty span, as in the next case, holds none.
    EXPECT_EQ(frameCount(0.0, 0.01, {60, 1}), 1);
    EXPECT_EQ(frameCount(1.0, 1.0, {60, 1}), 0);
    // In doubles 0.4 - 0.1 is slightly more than 0.3, and 18.1 - 17.9 slightly more than 0.2.
    // Simply rounding the product with the rate up would give 4 and 5 frames here instead of 3 and
    // 4, so the count has to tolerate that error.
    EXPECT_EQ(frameCount(0.1, 0.4, {10, 1}), 3);
    EXPECT_EQ(frameCount(17.9, 18.1, {20, 1}), 4);
    // 29.97 fps: frame 30 lies at 1.001 s, past a one-second span.
    EXPECT_EQ(frameCount(0.0, 1.0, {30000, 1001}), 30);
    // Compared exactly, not nearly: 30000 frames of 1001/30000 s are 1001 s. A frame time summed
    // up step by step, or built on a rounded period, could drift away from this.
    EXPECT_EQ(frameTime(0.0, FrameRate{30000, 1001}, 30000), 1001.0);
    EXPECT_EQ(frameTime(2.0, FrameRate{60, 1}, 3), 2.0 + 3.0 / 60.0);
}

TEST(CaptureFrames, RatesAndSpansAreCheckedBeforeAnythingIsDrawn) {
    using namespace quorvane::capture;
    struct RateCase {
        const char* text;
        bool ok;
        long num, den;
    };
    // The rows sit on both sides of the limits: 1000 passes and 1001 does not, and zero is refused
    // above as well as below the slash. A decimal point is refused too, so 29.97 fps has to be
    // written as 30000/1001. For refused rows num and den are only fillers.
    for (const RateCase& c : std::vector<RateCase>{{"60", true, 60, 1},
                                                   {"30000/1001", true, 30000, 1001},
                                                   {"24000/1001", true, 24000, 1001},
                                                   {"1000", true, 1000, 1},
                                                   {"1001", false, 0, 0},
                                                   {"0", false, 0, 0},
                                                   {"60/0", false, 0, 0},
                                                   {"29.97", false, 0, 0},
                                                   {"-60", false, 0, 0},
                                                   {"60/", false, 0, 0},
                                                   {"99999999999", false, 0, 0}}) {
        // A new FrameRate for each row, so a value parsed for an earlier row cannot make a later
        // one pass.
        FrameRate r;
        EXPECT_EQ(parseFrameRate(c.text, r), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(r.num, c.num) << c.text;
            EXPECT_EQ(r.den, c.den) << c.text;
        }
    }
    struct SpanCase {
        double from, to;
        FrameRate rate;
        const char* refusal;  // nullptr: accepted
    };
    // The order of the checks matters: the span from -1e300 would make a frame count no integer
    // type can hold, so the bounds have to be tested before anything is counted. The second row is
    // 141700 frames, far below the limit of 10000000.
    for (const SpanCase& c : std::vector<SpanCase>{
             {0.0, 141.7, {60, 1}, nullptr},
             {0.0, 141.7, {1000, 1}, nullptr},
             {-5.0, 1.0, {60, 1}, "0 to 141.7"},
             {0.0, 200.0, {60, 1}, "0 to 141.7"},
             {-1e300, 0.0, {1, 1}, "0 to 141.7"},
             {3.0, 3.0, {60, 1}, "later than"},
             {4.0, 3.0, {60, 1}, "later than"},
             // A rate no option allows, to reach the frame limit: 14.17 million frames.
             {0.0, 141.7, {100000, 1}, "10000000 frames"}}) {
        std::string error;
        // Acceptance is compared for every row, the message only where a refusal is expected. It
        // is matched by a fragment, so the rest of the wording may change.
        EXPECT_EQ(checkSpan(c.from, c.to, c.rate, error), c.refusal == nullptr) << c.from;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

TEST_F(CaptureVideoTest, PngFolderHoldsEveryFrameTheSoundOfItsSpanAndTwoRunsAgree) {
    // From 8 to 8.25 s at 20 fps gives frames at 8.00, 8.05, 8.10, 8.15 and 8.20 s; 8.25 is the
    // open end. Both runs take the same arguments apart from the folder, so a difference between
    // them comes from the program.
    for (const char* name : {"a", "b"}) {
        const auto r = runProcess({capture(), "-C", dir.string(), "--from", "8", "--to", "8.25",
                                   "--fps", "20", "--size", "64x48", "-o", std::string(name) + "/"},
                                  {}, 120);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Not a terminal: plain progress lines, then the summary.
        EXPECT_NE(r.err.find("5/5 frames"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("5 frames in "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
    }
    std::vector<std::string> names;
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    // Comparing the whole list also catches surplus files, such as a sixth frame or a leftover
    // temporary.
    for (const auto& e : fs::directory_iterator(dir / "a")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"audio.wav", "frame-000000.png", "frame-000001.png",
                                               "frame-000002.png", "frame-000003.png",
                                               "frame-000004.png"}));
    for (const auto& n : names) EXPECT_EQ(slurp(dir / "a" / n), slurp(dir / "b" / n)) << n;
    // The WAV lasts exactly as long as the frames: 5 frames at 20 fps, 0.25 s of 44.1 kHz.
    const std::string audio =
        probe((dir / "a" / "audio.wav").string(),
              "stream=codec_name,sample_rate,channels,duration_ts,nb_read_frames");
    EXPECT_NE(audio.find("codec_name=pcm_s16le"), std::string::npos) << audio;
    EXPECT_NE(audio.find("sample_rate=44100"), std::string::npos) << audio;
    // One frame at 20 fps lasts 44100 / 20 = 2205 samples, and five of them make 11025.
    EXPECT_NE(audio.find("duration_ts=11025"), std::string::npos) << audio;
    // The music's own samples from 8 s, not silence: the test's sine reaches the WAV.
    const std::string wav = slurp(dir / "a" / "audio.wav");
    // In a canonical WAV header of 44 bytes, byte 22 is the low byte of the channel count. With
    // one channel the size checked next is 44 + 11025 * 2 * 1 = 22094 bytes. at() throws on a file
    // too short to have a header, which fails the test instead of reading past the end.
    const std::size_t channels = static_cast<unsigned char>(wav.at(22));  // the test's sine: 1
    ASSERT_EQ(wav.size(), 44u + 11025 * 2 * channels);
    int loudest = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        // Samples are little-endian 16-bit. Both bytes go through unsigned char first, since a
        // negative char would spread its sign bits over the other byte; the cast to int16_t then
        // restores the sample's own sign. Bytes FF FF become -1.
        const int v = static_cast<std::int16_t>(static_cast<unsigned char>(wav[i]) |
                                                (static_cast<unsigned char>(wav[i + 1]) << 8));
        loudest = std::max(loudest, std::abs(v));
    }
    // A threshold rather than an exact peak: about 3 % of full scale is enough to tell the sine
    // from silence.
    EXPECT_GT(loudest, 1000);
}

TEST_F(CaptureVideoTest, Mp4AtAFractionalRateHasEveryFrameTheColourTagsAndStartsFast) {
    const std::string out = (dir / "clip.mp4").string();
    const auto r = runProcess({capture(), "-C", dir.string(), "--from", "1", "--to", "2", "--fps",
                               "30000/1001", "--size", "128x96", "-o", out},
                              {}, 300);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string video =
        probe(out,
              "stream=codec_name,width,height,pix_fmt,nb_read_frames,r_frame_rate,color_space,"
              "color_transfer,color_primaries,color_range");
    // The text covers both streams, so the video's values and the sound's codec can be looked up
    // in one pass. Thirty frames fit the second: frame 29 lies at 0.968 s, frame 30 would lie at
    // 1.001 s.
    for (const char* part :
         {"codec_name=h264", "width=128", "height=96", "pix_fmt=yuv420p", "nb_read_frames=30",
          "r_frame_rate=30000/1001", "color_space=bt709", "color_transfer=bt709",
          "color_primaries=bt709", "color_range=tv", "codec_name=aac"}) {
        EXPECT_NE(video.find(part), std::string::npos) << part << " in " << video;
    }
    // Fast start: the index (moov) comes before the media data (mdat) among the top boxes.
    const std::string bytes = slurp(out);
    std::vector<std::string> boxes;
    // Walks the top-level boxes. Each starts with a big-endian 32-bit size that counts its own 8
    // header bytes, followed by a type of four characters. For a box of 32 bytes at 0 the next one
    // is read at 32.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        boxes.push_back(bytes.substr(at + 4, 4));
        // Sizes 0 (up to the end of the file) and 1 (a 64-bit size follows) are special values in
        // the format. Stopping on them also keeps the loop from standing still at size 0; the type
        // has already been recorded by then.
        if (size < 8) break;
        at += size;
    }
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
    // The summary names the file and its size.
    EXPECT_NE(r.err.find("30 frames in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("written to " + out), std::string::npos) << r.err;
}

TEST_F(CaptureVideoTest, AVideoOutlastingTheMusicKeepsEveryFrameWithSilenceAfterIt) {
    // The music here lasts 20 s, as the piece's own ends before its last frames.
    for (const char* out : {"late.mp4", "late.mkv"}) {
        // The span runs from half a second before the music's end to half a second after it: 20
        // frames, of which the last ten have no music. If the encoder stopped at the shorter
        // input, about half of the frames would be lost.
        std::vector<std::string> argv{capture(), "-C",    dir.string(), "--from", "19.5", "--to",
                                      "20.5",    "--fps", "20",         "--size", "64x48"};
        if (std::string(out) == "late.mkv") argv.push_back("--lossless");
        argv.insert(argv.end(), {"-o", out});
        const auto r = runProcess(argv, {}, 120);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string video = probe((dir / out).string(), "stream=nb_read_frames");
        // Matches only at the very start of the text, where the first stream reports its count.
        // The sound stream prints an nb_read_frames line of its own further down, and a plain
        // search could hit that one.
        EXPECT_EQ(video.rfind("nb_read_frames=20\n", 0), 0u) << out << ": " << video;
        const auto d =
            runProcess({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                        "packet=pts_time,duration_time", "-of", "csv=p=0", (dir / out).string()});
        // The last sound packet ends with the last frame, a second after the first.
        std::istringstream packets(d.out);
        double end = 0.0;
        for (std::string line; std::getline(packets, line);) {
            const auto comma = line.find(',');
            if (comma == std::string::npos) continue;
            // The end of a packet is its start plus its duration, and the largest one is kept, so
            // the order of the lines does not matter. The tolerance of 0.05 s used below is one
            // frame at 20 fps.
            end =
                std::max(end, std::stod(line.substr(0, comma)) + std::stod(line.substr(comma + 1)));
        }
        EXPECT_NEAR(end, 1.0, 0.05) << out;
    }
}

TEST_F(CaptureVideoTest, WebmHoldsVp9AndOpus) {
    // The mixed-case ending shows that the container is chosen without regard to case, while the
    // file keeps the name as given. ffprobe reports the same format name for Matroska and WebM, so
    // it is the codecs that tell the two apart here.
    const auto r = runProcess({capture(), "-C", dir.string(), "--from", "1", "--to", "1.5", "--fps",
                               "20", "--size", "64x48", "-o", "clip.WebM"},
                              {}, 300);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string streams = probe((dir / "clip.WebM").string(),
                                      "stream=codec_name,nb_read_frames,color_space:format="
                                      "format_name");
    for (const char* part : {"codec_name=vp9", "nb_read_frames=10", "color_space=bt709",
                             "codec_name=opus", "format_name=matroska,webm"}) {
        EXPECT_NE(streams.find(part), std::string::npos) << part << " in " << streams;
    }
}

TEST_F(CaptureVideoTest, StandardOutputCarriesYuv4mpeg2ForAnotherProgram) {
    // Needs a shell for the pipe. The pipeline's exit code is that of ffprobe, its last command,
    // so a capture that breaks off shows up in the frame count rather than in the exit code. The
    // single quotes keep paths with spaces whole.
    std::string command = "'";
    command += capture();
    command += "' -C '";
    command += dir.string();
    command +=
        "' --from 2 --to 2.5 --fps 24000/1001 --size 66x50 -o - | ffprobe -v error "
        "-count_frames -show_entries stream=codec_name,width,height,pix_fmt,r_frame_rate,"
        "nb_read_frames,color_range -of default=noprint_wrappers=1 -";
    const auto r = runProcess({"/bin/sh", "-c", command}, {}, 120);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Half a second at 24000/1001 fps holds 12 frames: frame 11 lies at 0.459 s and frame 12 would
    // lie at 0.5005 s.
    for (const char* part : {"codec_name=rawvideo", "width=66", "height=50", "pix_fmt=yuv420p",
                             "r_frame_rate=24000/1001", "nb_read_frames=12", "color_range=tv"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
    }
    // Only the stream goes to standard output; the summary goes to stderr.
    EXPECT_NE(r.err.find("12 frames in "), std::string::npos) << r.err;
}

TEST_F(CaptureVideoTest, TheSummaryNamesEachOutputAndTheBytesItHolds) {
    struct Output {
        std::string option;  // -o
        std::string named;   // what the summary calls it
        fs::path holds;      // the file, or the folder of files, the bytes are in
    };
    const std::string base = "'" + capture() + "' -C '" + dir.string() +
                             "' --from 8 --to 8.15 --fps 20 --size 64x48 -o ";
    // The option is pasted into the shell command without quotes, because the third one carries a
    // redirection the shell has to see. The two plain paths therefore must not contain spaces.
    for (const Output& o : std::vector<Output>{
             {(dir / "f").string() + "/", (dir / "f").string() + "/", dir / "f"},
             {(dir / "v.mp4").string(), (dir / "v.mp4").string(), dir / "v.mp4"},
             {"- > '" + (dir / "s.y4m").string() + "'", "standard output", dir / "s.y4m"}}) {
        const auto r = runProcess({"/bin/sh", "-c", base + o.option}, {}, 120);
        ASSERT_EQ(r.exitCode, 0) << o.option << ": " << r.err;
        std::uintmax_t bytes = 0;
        if (fs::is_directory(o.holds)) {
            // For a folder the summary counts the sound as well as the frames, so every file in it
            // is added up.
            for (const auto& e : fs::directory_iterator(o.holds)) bytes += fs::file_size(e);
        } else {
            bytes = fs::file_size(o.holds);
        }
        ASSERT_LT(bytes, 1000000u);  // so the summary gives kB
        char size[64];
        // A kB is 1000 bytes here, with one decimal: 12345 bytes read as "12.3 kB".
        std::snprintf(size, sizeof size, "%.1f kB", static_cast<double>(bytes) / 1e3);
        const std::string tail = std::string(", ") + size + " written to " + o.named + "\n";
        EXPECT_NE(r.err.find("3 frames in "), std::string::npos) << r.err;
        ASSERT_GE(r.err.size(), tail.size());
        // Compares the end of the output, so the summary must be the last thing written. The size
        // check before it matters: on shorter output the subtraction would wrap around and substr
        // would throw.
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
    }
}

TEST_F(CaptureVideoTest, BenchWritesWallAndCpuTimePerFrameAndEndsWithASummary) {
    const std::string csv = (dir / "b.csv").string();
    const auto r = runProcess({capture(), "-C", dir.string(), "--bench", "--from", "17.9", "--to",
                               "18.1", "--fps", "20", "--size", "64x48", "--csv", csv},
                              {}, 120);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::stringstream in(slurp(csv));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "time,wall_ms,cpu_ms,rows");
    EXPECT_EQ(lines[1].rfind("17.900000,", 0), 0u) << lines[1];
    // 17.9 and 17.95 s show rows 3 and 4; from 18 s rows 6 and 5 (layer 10 first).
    EXPECT_NE(lines[1].find(",3 4"), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find(",6 5"), std::string::npos) << lines[3];
    double cpuTotal = 0.0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // cpu starts at -1, a value no measurement gives. A single frame may read 0 when the clock
        // is too coarse for it, so zero is accepted per line and only the sum has to be positive.
        double time = 0, wall = 0, cpu = -1;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf,%lf,%lf,", &time, &wall, &cpu), 3) << lines[i];
        EXPECT_GT(wall, 0.0) << lines[i];
        EXPECT_GE(cpu, 0.0) << lines[i];
        cpuTotal += cpu;
    }
    // Drawing costs CPU time: the column is measured, not a placeholder.
    EXPECT_GT(cpuTotal, 0.0);
    std::vector<std::string> out;
    std::stringstream report(r.out);
    for (std::string l; std::getline(report, l);) out.push_back(l);
    ASSERT_GE(out.size(), 4u);
    EXPECT_NE(out[0].find("cpu p95"), std::string::npos) << out[0];
    EXPECT_EQ(out.back().rfind("bench: 4 frames at 64x48", 0), 0u) << out.back();
    EXPECT_NE(out.back().find("ms CPU"), std::string::npos) << out.back();
    EXPECT_NE(r.out.find("3 4 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("total"), std::string::npos) << r.out;
}

TEST_F(CaptureVideoTest, RefusesBeforeRenderingWhatItCannotDo) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* message;
    };
    // Each row is wrong in one respect, and its message must name the option, file or program at
    // fault. The PATH rows hide ffmpeg and gnuplot; the capture itself still starts, as it is run
    // by its path. The quality limit depends on the container: 52 is refused for mp4, 64 for webm.
    // 1000000000 is a well-formed number and fails on the span, whereas 1e9 already fails as a
    // number.
    const std::vector<Case> cases{
        {{"--from", "0", "--to", "1", "-o", "/nonexistent/x.mp4"}, {}, "/nonexistent/x.mp4"},
        {{"--from", "0", "--to", "1", "-o", "x.mp4"}, {"PATH=/nonexistent"}, "ffmpeg"},
        {{"--bench", "--plot", "p.png"}, {"PATH=/nonexistent"}, "gnuplot"},
        {{"--from", "2", "--to", "1", "-o", "x/"}, {}, "--to"},
        {{"--fps", "0", "-o", "x/"}, {}, "--fps"},
        {{"--fps", "29.97", "-o", "x/"}, {}, "--fps"},
        {{"--crf", "52", "-o", "x.mp4"}, {}, "--crf"},
        {{"--crf", "64", "-o", "x.webm"}, {}, "--crf"},
        {{"--preset", "fastest", "-o", "x.mp4"}, {}, "--preset"},
        {{"--at", "1", "--from", "0", "-o", "x.png"}, {}, "--at"},
        {{"--bench", "-o", "x.mp4"}, {}, "--bench"},
        {{"--from", "0", "--to", "1"}, {}, "-o"},
        {{"--at", "200", "-o", "x.png"}, {}, "0 to 141.7"},
        {{"--at", "-5", "-o", "x.png"}, {}, "0 to 141.7"},
        {{"--from", "0", "--to", "142", "-o", "x/"}, {}, "0 to 141.7"},
        // Far outside the piece, written as decimals (exponents are not taken at all).
        {{"--from", "-" + std::string(300, '9'), "--to", "0", "--fps", "1", "-o", "x/"},
         {},
         "0 to 141.7"},
        {{"--bench", "--from", "0", "--to", "1000000000", "--fps", "1000"}, {}, "0 to 141.7"},
        {{"--bench", "--from", "0", "--to", "1e9"}, {}, "decimal number"},
        {{"--to", "1", "-o", "x.avi"}, {}, "OUT.webm"},
        {{"--to", "1", "-o", "x.MOV"}, {}, "OUT.webm"},
        {{"--to", "1", "-o", "frames"}, {}, "DIR/"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{capture(), "-C", dir.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProcess(argv, c.env, 30);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exactly one newline: the refusal is a single line, with no usage text or second error
        // after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Names without an ending stand for the folders that "x/" would have created. A refusal has to
    // come before the output is opened or its folder made, or one of these would exist.
    for (const char* name : {"x.mp4", "x.webm", "x", "x.png", "x.avi", "x.MOV", "frames"}) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
}

TEST_F(CaptureVideoTest, MissingDataFilesAreListedAndNothingIsDrawn) {
    fs::remove(dir / "data" / "dom.jpg");
    fs::remove(dir / "data" / "credits.png");
    // One case each for a still, a sequence and a bench, since all three need the data. Both
    // missing names must appear in one message, so the check may not stop at the first file it
    // misses.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--at", "1", "-o", "x.png"},
          std::vector<std::string>{"--to", "1", "-o", "x/"}, std::vector<std::string>{"--bench"}}) {
        std::vector<std::string> argv{capture(), "-C", dir.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = runProcess(argv, {}, 30);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_NE(r.err.find("missing data files in " + (dir / "data").string() +
                             ": dom.jpg, credits.png\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST_F(CaptureVideoTest, InterruptStopsALongCapture) {
    // Offscreen, nothing reads SDL's events: Ctrl-C and SIGTERM must still end the program.
    for (int sig : {SIGINT, SIGTERM}) {
        quorvane::test::BackgroundProcess p(
            {capture(), "-C", dir.string(), "--size", "64x48", "-o", "long/"});
        ASSERT_GT(p.pid(), 0);
        // Waits for the second frame, so that the signal arrives during drawing and not during
        // start-up. The test on running() ends the loop if the capture exits early.
        while (!fs::exists(dir / "long" / "frame-000001.png") && p.running()) {
            usleep(20000);
        }
        kill(p.pid(), sig);
        p.wait(20);
        EXPECT_FALSE(p.running()) << "still drawing after signal " << sig;
        // Without this the second signal's loop would find the first run's frame-000001.png at
        // once and send the signal before the new run has drawn anything.
        fs::remove_all(dir / "long");
    }
}

TEST_F(CaptureVideoTest, LosslessFramesEqualThePngFramesBitForBit) {
    // An odd size too: nothing is cropped or subsampled.
    for (const std::vector<std::string>& output :
         {std::vector<std::string>{"--lossless", "-o", "l.mkv"},
          std::vector<std::string>{"-o", "png/"}}) {
        std::vector<std::string> argv{capture(), "-C",    dir.string(), "--from", "8",    "--to",
                                      "8.2",     "--fps", "20",         "--size", "65x49"};
        // The same span, rate and size for both outputs, so that only the way the frames are
        // stored differs. From 8 to 8.2 s at 20 fps makes 4 frames.
        argv.insert(argv.end(), output.begin(), output.end());
        const auto r = runProcess(argv, {}, 120);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string streams =
        probe((dir / "l.mkv").string(), "stream=codec_name,width,height,nb_read_frames");
    for (const char* part :
         {"codec_name=ffv1", "width=65", "height=49", "nb_read_frames=4", "codec_name=flac"}) {
        EXPECT_NE(streams.find(part), std::string::npos) << part << " in " << streams;
    }
    // Turns either output into bare rgb24 bytes, which leaves the container and compression out of
    // the comparison. It uses EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    auto decode = [&](const std::string& input) {
        const auto r = runProcess(
            {"ffmpeg", "-v", "error", "-i", input, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, {},
            60);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    const std::string video = decode((dir / "l.mkv").string());
    const std::string pngs = decode((dir / "png" / "frame-%06d.png").string());
    // 65 * 49 * 3 * 4 = 38220 bytes. The size is checked first, since two empty results would also
    // be equal. The comparison itself uses EXPECT_TRUE so that a mismatch does not print the raw
    // pixels.
    ASSERT_EQ(video.size(), std::size_t{65 * 49 * 3 * 4});
    EXPECT_TRUE(video == pngs);
}

// A render cut into parts: the parts joined hold the frames, the sound and the timestamps of a
// single run.
class CapturePartsTest : public CaptureVideoTest {
  protected:
    // The ASSERT ends only this helper, not the test that called it. After a failed render the
    // test goes on, and its later steps may fail as well.
    void render(const std::vector<std::string>& args, const std::string& out) {
        std::vector<std::string> argv{capture(), "-C", dir.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"-o", out});
        const auto r = runProcess(argv, {}, 120);
        ASSERT_EQ(r.exitCode, 0) << out << "\n" << r.err;
    }
    // Hands back the result unchecked, because some callers expect a refusal. The joined file's
    // name comes directly after --join and the parts follow in the order given.
    quorvane::test::ProcessResult join(const std::string& out,
                                       const std::vector<std::string>& parts) {
        std::vector<std::string> argv{capture(), "-C", dir.string(), "--join", out};
        argv.insert(argv.end(), parts.begin(), parts.end());
        return runProcess(argv, {}, 120);
    }
    std::string decode(const std::string& file, const char* stream) {
        std::vector<std::string> argv{"ffmpeg", "-v",  "error", "-i", (dir / file).string(),
                                      "-map",   stream};
        // Only the exact text "0:v" selects pixels; other values are decoded as 16-bit sound.
        if (std::string(stream) == "0:v") {
            argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        } else {
            argv.insert(argv.end(), {"-f", "s16le", "-"});
        }
        const auto r = runProcess(argv, {}, 60);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    // The video's packet times in the order they are shown.
    std::string videoTimes(const std::string& file) {
        const auto r =
            runProcess({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                        "packet=pts", "-of", "csv=p=0", (dir / file).string()});
        std::istringstream in(r.out);
        std::vector<long> times;
        for (long t; in >> t;) times.push_back(t);
        // Packets are stored in decoding order, which differs from display order when the encoder
        // uses B-frames, hence the sort. The times are ticks of the stream's own time base, so two
        // files compare equal only if that base agrees too.
        std::sort(times.begin(), times.end());
        std::string text;
        for (long t : times) text += std::to_string(t) + " ";
        return text;
    }
    // Ten frames from 8 s. The position of the values matters: the refusal test overwrites element
    // 1, the start time, to get a part of a different render.
    const std::vector<std::string> lossless{"--from", "8",      "--to",  "8.5",       "--fps",
                                            "20",     "--size", "65x49", "--lossless"};
};

TEST_F(CapturePartsTest, LosslessPartsJoinedEqualOneRun) {
    for (int k = 1; k <= 3; ++k) {
        auto args = lossless;
        args.insert(args.end(), {"--part", std::to_string(k) + "/3"});
        render(args, "p" + std::to_string(k) + ".mkv");
    }
    // The whole text is compared, so a second stream of any kind would fail the test. The sound
    // comes in with the join, which is why the joined file is checked for flac further down.
    EXPECT_EQ(probe((dir / "p1.mkv").string(), "stream=codec_name"), "codec_name=ffv1\n")
        << "a part is silent";
    render(lossless, "one.mkv");
    // The parts are given out of order on purpose: the join has to sort them by the number each
    // one carries, not by their place on the command line.
    const auto r = join("j.mkv", {"p3.mkv", "p1.mkv", "p2.mkv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "quorvane-capture: j.mkv holds 10 frames from 8 s, joined from 3 parts\n");
    const std::string streams = probe((dir / "j.mkv").string(), "stream=codec_name,nb_read_frames");
    for (const char* part : {"codec_name=ffv1", "nb_read_frames=10", "codec_name=flac"}) {
        EXPECT_NE(streams.find(part), std::string::npos) << part << " in " << streams;
    }
    const std::string joined = decode("j.mkv", "0:v"), one = decode("one.mkv", "0:v");
    EXPECT_EQ(joined.size(), std::size_t{65 * 49 * 3 * 10});
    EXPECT_TRUE(joined == one) << "the joined frames differ from one run's";
    const std::string joinedSound = decode("j.mkv", "0:a"), oneSound = decode("one.mkv", "0:a");
    // Checked before the comparison, as two files without sound would otherwise count as equal.
    EXPECT_GT(joinedSound.size(), 0u);
    EXPECT_TRUE(joinedSound == oneSound) << "the joined music differs from one run's";
}

TEST_F(CapturePartsTest, H264PartsJoinIntoTheTimestampsOfOneRun) {
    // 29.97 fps: no part's length is a whole number of the container's ticks per second.
    const std::vector<std::string> span{"--from", "100",        "--to",   "101",
                                        "--fps",  "30000/1001", "--size", "64x48"};
    // Thirty frames in three parts; a third of them lasts 10 * 1001 / 30000 = 0.33367 s. If each
    // part's start were rounded separately while joining, some timestamps would be off from those
    // of the single run.
    for (int k = 1; k <= 3; ++k) {
        auto args = span;
        args.insert(args.end(), {"--part", std::to_string(k) + "/3"});
        render(args, "p" + std::to_string(k) + ".mp4");
    }
    render(span, "one.mp4");
    const auto r = join("j.mp4", {"p1.mp4", "p2.mp4", "p3.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(videoTimes("j.mp4"), videoTimes("one.mp4"));
    const std::string streams =
        probe((dir / "j.mp4").string(), "stream=codec_name,nb_read_frames,chroma_location");
    for (const char* part :
         {"codec_name=h264", "nb_read_frames=30", "chroma_location=left", "codec_name=aac"}) {
        EXPECT_NE(streams.find(part), std::string::npos) << part << " in " << streams;
    }
}

TEST_F(CapturePartsTest, JoinRefusesPartsThatDoNotMakeOneRender) {
    for (int k = 1; k <= 2; ++k) {
        auto args = lossless;
        args.insert(args.end(), {"--part", std::to_string(k) + "/2"});
        render(args, "p" + std::to_string(k) + ".mkv");
    }
    // The same rate, size and part number, but a start at 8.1 s: valid as a part, yet it belongs
    // to another render than p1.mkv.
    auto later = lossless;
    later[1] = "8.1";
    later.insert(later.end(), {"--part", "2/2"});
    render(later, "other2.mkv");
    render(lossless, "one.mkv");
    // A part cut short, as a stopped render leaves it.
    const auto cut = runProcess({"ffmpeg", "-v", "error", "-i", (dir / "p1.mkv").string(), "-c",
                                 "copy", "-frames:v", "2", (dir / "short1.mkv").string()});
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    std::ofstream(dir / "notes.mkv") << "no video";
    fs::create_directories(dir / "folder.mkv");
    struct Case {
        std::string output;
        std::vector<std::string> parts;
        std::string message;
    };
    // The parts used as partners are good ones, so each refusal comes from the one thing that is
    // wrong. In the last row both parts are fine and only the output's container does not suit
    // their codec.
    const std::vector<Case> cases{
        {"x.mkv", {"p1.mkv"}, "part 2/2 is missing"},
        {"x.mkv", {"p2.mkv", "p1.mkv", "p1.mkv"}, "p1.mkv: part 1 given twice"},
        {"x.mkv", {"p1.mkv", "other2.mkv"}, "other2.mkv: part of another render than p1.mkv"},
        {"x.mkv", {"short1.mkv", "p2.mkv"}, "short1.mkv: part 1/2 holds 2 of 5 frames"},
        {"x.mkv", {"one.mkv"}, "one.mkv: not a part written by --part"},
        {"x.mkv", {"p1.mkv", "gone.mkv"}, "gone.mkv: no such file"},
        {"x.mkv", {"p1.mkv", "notes.mkv"}, "notes.mkv: not a video ffprobe can read"},
        {"x.mkv", {"p1.mkv", "folder.mkv"}, "folder.mkv: a folder, not a part"},
        {"x.webm", {"p1.mkv", "p2.mkv"}, "the parts hold ffv1, which joins into OUT.mkv"},
    };
    for (const Case& c : cases) {
        const auto r = join(c.output, c.parts);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        // A refused join may leave neither an output named x.* nor a temporary, whose name would
        // begin with a dot.
        EXPECT_TRUE(name.rfind("x.", 0) != 0 && name[0] != '.') << name << " left behind";
    }
}
