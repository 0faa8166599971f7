// What a capture leaves when it is stopped or fails: a playable file of the frames so far, or
// the earlier file of that name as it was, and never a temporary.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using quorvane::test::BackgroundProcess;
using quorvane::test::buildDir;
using quorvane::test::runProcess;
namespace fs = std::filesystem;

namespace {

std::string capture() { return buildDir() + "/quorvane-capture"; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string lastLine(const std::string& text) {
    std::string line, last;
    std::stringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return last;
}

// A scratch folder with data/ linked to the build's data and 40 s of music of our own.
class CaptureStopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ASSERT_EQ(quorvane::test::captureFolder(dir.string(), 40), "");
        fs::create_directories(dir / "bin");
    }

    // A program named ffmpeg on a PATH of its own, for an encoder that misbehaves. That PATH
    // holds nothing else, so the script names the system programs it runs by their paths.
    std::string fakeEncoder(const std::string& script) {
        std::ofstream(dir / "bin" / "ffmpeg") << "#!/bin/sh\n" << script << "\n";
        fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_all);
        return "PATH=" + (dir / "bin").string();
    }

    // The files in `folder` whose names begin with a dot: the temporaries.
    static std::vector<std::string> temporaries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const std::string name = e.path().filename();
            if (name[0] == '.') names.push_back(name);
        }
        return names;
    }

    // Waits until a temporary beside `name` holds at least `bytes`.
    bool waitForTemporary(const std::string& name, std::uintmax_t bytes, BackgroundProcess& p) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline && p.running()) {
            for (const auto& e : fs::directory_iterator(dir)) {
                const std::string n = e.path().filename();
                std::error_code ec;
                if (n.rfind("." + name + ".", 0) == 0 && fs::file_size(e.path(), ec) >= bytes) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string probe(const fs::path& file, const std::string& entries) {
        return runProcess({"ffprobe", "-v", "error", "-count_frames", "-show_entries", entries,
                           "-of", "default=noprint_wrappers=1", file.string()})
            .out;
    }

    quorvane::test::TempFolder scratch{"capture-stop"};
    const fs::path dir = scratch.path();
};

}  // namespace

TEST_F(CaptureStopTest, AStoppedVideoIsPlayableAndSaysWhatItHolds) {
    // SIGHUP is a closed terminal: the capture ends as it does for SIGTERM.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const fs::path out = dir / "int.mp4";
        std::ofstream(out) << "an earlier video";
        BackgroundProcess p(
            {capture(), "--size", "64x48", "--from", "10", "--to", "40", "-o", "int.mp4"}, {},
            dir.string());
        ASSERT_TRUE(waitForTemporary("int.mp4", 20000, p)) << p.readStderr();
        // The earlier file stays whole while the new one is written.
        EXPECT_EQ(slurp(out), "an earlier video");
        kill(p.pid(), sig);
        EXPECT_EQ(p.wait(120), 128 + sig);
        const std::string line = lastLine(p.readStderr());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(
            line, m,
            std::regex(R"(quorvane-capture: stopped at (\d+\.\d) s: int\.mp4 holds )"
                       R"(10\.0-(\d+\.\d) s)")))
            << line;
        EXPECT_EQ(m[1], m[2]);
        const double held = std::stod(m[1]) - 10.0;
        EXPECT_GT(held, 0.0);
        const std::string info = probe(out, "stream=codec_name,nb_read_frames:format=duration");
        std::smatch frames, duration;
        ASSERT_TRUE(std::regex_search(info, frames, std::regex(R"(nb_read_frames=(\d+))"))) << info;
        ASSERT_TRUE(std::regex_search(info, duration, std::regex(R"(duration=([\d.]+))"))) << info;
        // The frames drawn, to the tenth the line shows; the sound ends with them.
        EXPECT_NEAR(std::stod(frames[1]) / 60.0, held, 0.06) << info;
        EXPECT_NEAR(std::stod(duration[1]), held, 0.15) << info;
        EXPECT_NE(info.find("codec_name=aac"), std::string::npos) << info;
        EXPECT_TRUE(temporaries(dir).empty());
    }
}

TEST_F(CaptureStopTest, ASecondCtrlCStopsAtOnceAndKeepsTheEarlierFile) {
    // An encoder that takes every frame and then takes its time to finish.
    const fs::path received = dir / "received.yuv";
    // It says where its standard error goes: the capture keeps ffmpeg's log.
    const fs::path logIs = dir / "log-is";
    const std::string path =
        fakeEncoder("/bin/readlink /proc/$$/fd/2 > '" + logIs.string() + "'; /bin/cat > '" +
                    received.string() + "'; /bin/sleep 60");
    const fs::path out = dir / "int.mp4";
    std::ofstream(out) << "an earlier video";
    BackgroundProcess p(
        {capture(), "--size", "64x48", "--from", "10", "--to", "40", "-o", "int.mp4"}, {path},
        dir.string());
    ASSERT_TRUE(waitForTemporary("int.mp4", 0, p));
    // Frames have reached the encoder: the first Ctrl-C now waits for it to finish.
    std::error_code ec;
    while (p.running() && !(fs::exists(received) && fs::file_size(received, ec) > 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(p.pid(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(p.running());  // waiting for the encoder to finish
    kill(p.pid(), SIGINT);
    EXPECT_EQ(p.wait(10), 130);
    EXPECT_EQ(lastLine(p.readStderr()), "quorvane-capture: stopped at once; nothing more written");
    EXPECT_EQ(slurp(out), "an earlier video");
    EXPECT_TRUE(temporaries(dir).empty());
    // The log was a file in memory without a name, so it went with the process: none in
    // /tmp, none beside the output.
    EXPECT_EQ(slurp(logIs), "/memfd:quorvane-capture-log (deleted)\n");
}

namespace {

// The id of a process that has ended: what a killed run's temporary names.
pid_t endedProcess() {
    BackgroundProcess p({"/bin/true"});
    const pid_t pid = p.pid();
    p.wait(10);
    return pid;
}

}  // namespace

TEST_F(CaptureStopTest, AKilledRunsTemporaryGoesWithTheNextRunToTheSameOutput) {
    // An encoder that takes the frames and writes nothing of its own: a real ffmpeg outlives a
    // killed capture and may yet create its output after the next run has begun.
    const fs::path received = dir / "received.yuv";
    const std::string path = fakeEncoder("/bin/cat > '" + received.string() + "'");
    pid_t killed = 0;
    {
        BackgroundProcess p(
            {capture(), "--size", "64x48", "--from", "10", "--to", "40", "-o", "int.mp4"}, {path},
            dir.string());
        killed = p.pid();
        ASSERT_TRUE(waitForTemporary("int.mp4", 0, p)) << p.readStderr();
        // Drawing: frames reach the encoder.
        std::error_code ec;
        while (p.running() && !(fs::exists(received) && fs::file_size(received, ec) > 0)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(p.pid(), SIGKILL);
        EXPECT_EQ(p.wait(60), -1);
    }
    const std::vector<std::string> left = temporaries(dir);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().rfind(".int.mp4." + std::to_string(killed) + ".", 0), 0u)
        << left.front();
    // Beside it: a temporary of a run that still lives (this test), and one a killed run left of
    // another output. Neither is the next run's to remove.
    const std::string living = ".int.mp4." + std::to_string(getpid()) + ".Abc123";
    const std::string other = ".other.mp4." + std::to_string(endedProcess()) + ".Abc123";
    std::ofstream(dir / living) << "in progress";
    std::ofstream(dir / other) << "another output's";
    const auto r = runProcess({capture(), "-C", dir.string(), "--size", "64x48", "--from", "1",
                               "--to", "1.2", "-o", "int.mp4"},
                              {}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "int.mp4"));
    std::vector<std::string> kept = temporaries(dir);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{living, other}));
}

TEST_F(CaptureStopTest, AFolderLosesOnlyTheTemporariesOfFramesAndSoundThatKilledRunsLeft) {
    const fs::path frames = dir / "frames";
    fs::create_directories(frames);
    const std::string ended = std::to_string(endedProcess());
    for (const std::string& name :
         {".frame-000003.png." + ended + ".Xy12Zq", ".audio.wav." + ended + ".Xy12Zq",
          ".notes.txt." + ended + ".Xy12Zq",
          ".frame-000004.png." + std::to_string(getpid()) + ".Xy12Zq"}) {
        std::ofstream(frames / name) << "left";
    }
    const auto r = runProcess({capture(), "-C", dir.string(), "--size", "32x16", "--from", "1",
                               "--to", "1.05", "-o", "frames/"},
                              {}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(frames / "frame-000002.png"));
    std::vector<std::string> kept = temporaries(frames);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept,
              (std::vector<std::string>{".frame-000004.png." + std::to_string(getpid()) + ".Xy12Zq",
                                        ".notes.txt." + ended + ".Xy12Zq"}));
}

TEST_F(CaptureStopTest, UnderNohupAClosedTerminalDoesNotStopTheCapture) {
    BackgroundProcess p({"/usr/bin/nohup", capture(), "--size", "64x48", "--from", "10", "--to",
                         "40", "-o", "int.mp4"},
                        {}, dir.string());
    ASSERT_TRUE(waitForTemporary("int.mp4", 0, p)) << p.readStderr();
    kill(p.pid(), SIGHUP);
    // Still drawing: its temporary grows on past what it held when the signal came.
    std::uintmax_t before = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::error_code ec;
        if (e.path().filename().string().rfind(".int.mp4.", 0) == 0)
            before = fs::file_size(e.path(), ec);
    }
    ASSERT_TRUE(waitForTemporary("int.mp4", before + 20000, p)) << p.readStderr();
    kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.wait(120), 143);
    EXPECT_TRUE(fs::exists(dir / "int.mp4"));
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST_F(CaptureStopTest, AStoppedFolderKeepsItsCompleteFramesAndTheirSound) {
    BackgroundProcess p(
        {capture(), "--size", "64x48", "--from", "10", "--to", "40", "-o", "frames/"}, {},
        dir.string());
    while (!fs::exists(dir / "frames" / "frame-000010.png") && p.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.wait(60), 143);
    const std::string line = lastLine(p.readStderr());
    EXPECT_EQ(line.rfind("quorvane-capture: stopped at ", 0), 0u) << line;
    EXPECT_NE(line.find(" s: frames/ holds 10.0-"), std::string::npos) << line;
    long frames = 0;
    for (const auto& e : fs::directory_iterator(dir / "frames")) {
        if (e.path().extension() == ".png") ++frames;
    }
    EXPECT_GE(frames, 11);
    EXPECT_TRUE(fs::exists(dir / "frames" /
                           ("frame-" + std::string(6 - std::to_string(frames - 1).size(), '0') +
                            std::to_string(frames - 1) + ".png")));
    // 44100 / 60 samples for each frame kept.
    const std::string audio = probe(dir / "frames" / "audio.wav", "stream=duration_ts");
    EXPECT_NE(audio.find("duration_ts=" + std::to_string(frames * 735)), std::string::npos)
        << audio << " for " << frames << " frames";
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST_F(CaptureStopTest, AFailingEncoderLeavesTheEarlierFileAsItWas) {
    const fs::path out = dir / "clip.mp4";
    std::ofstream(out) << "an earlier video";
    const auto r = runProcess({capture(), "-C", dir.string(), "--size", "64x48", "--from", "1",
                               "--to", "2", "-o", "clip.mp4"},
                              {fakeEncoder("/bin/cat > /dev/null; echo broken >&2; exit 1")}, 120);
    EXPECT_EQ(r.exitCode, 1);
    // Whether the pipe or the exit status tells first, the line ends with ffmpeg's own words.
    const std::string line = r.err.substr(r.err.rfind("quorvane-capture: "));
    EXPECT_EQ(line.rfind("quorvane-capture: ffmpeg ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 9), ": broken\n") << line;
    EXPECT_EQ(slurp(out), "an earlier video");
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST_F(CaptureStopTest, AFrameThatCannotBeWrittenNamesTheCause) {
    // A device written in place: every write to /dev/full fails as a full disk does.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", dir / "full.png");
    const auto r = runProcess(
        {capture(), "-C", dir.string(), "--size", "320x240", "--at", "30", "-o", "full.png"}, {},
        120);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err,
              "quorvane-capture: " + (dir / "full.png").string() + ": No space left on device\n");
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST_F(CaptureStopTest, AFullDiskLeavesTheEarlierFilesAsTheyWere) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk.string()};
    std::ofstream(disk / "frame.png") << "an earlier frame";
    std::ofstream(disk / "clip.mp4") << "an earlier video";
    // Fill the rest of the disk.
    {
        std::ofstream fill(disk / "fill", std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    const auto frame = runProcess({capture(), "-C", dir.string(), "--size", "320x240", "--at", "30",
                                   "-o", (disk / "frame.png").string()},
                                  {}, 120);
    EXPECT_EQ(frame.exitCode, 1) << frame.err;
    // The cause, not just that the write failed.
    EXPECT_EQ(frame.err,
              "quorvane-capture: " + (disk / "frame.png").string() + ": No space left on device\n");
    const auto video = runProcess({capture(), "-C", dir.string(), "--size", "64x48", "--from", "1",
                                   "--to", "2", "-o", (disk / "clip.mp4").string()},
                                  {}, 120);
    EXPECT_EQ(video.exitCode, 1) << video.err;
    EXPECT_NE(lastLine(video.err).find("quorvane-capture: ffmpeg "), std::string::npos)
        << video.err;
    // ffmpeg's own words for it, though the line it writes last only points back to them.
    EXPECT_NE(lastLine(video.err).find("No space left on device"), std::string::npos) << video.err;
    EXPECT_EQ(slurp(disk / "frame.png"), "an earlier frame");
    EXPECT_EQ(slurp(disk / "clip.mp4"), "an earlier video");
    EXPECT_TRUE(temporaries(disk).empty());
}
