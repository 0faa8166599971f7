// The soundtrack that the build synthesises into data/quorvane.ogg: its format, levels, shape,
// and the generator that makes it.

#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Sound.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace quorvane::test;

namespace {

// Tests treat both as read-only: everything they write goes to tempFile paths, since the built
// track is shared by most of this suite.
const std::string trackPath = buildDir() + "/data/quorvane.ogg";
const std::string generatorPath = buildDir() + "/quorvane-music";

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, so
// callers check the size before they rely on the contents.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string tempFile(const std::string& name) {
    // The folder is made on the first call and kept for later ones, so tests stay apart only by
    // using different names. The name is just joined on; no file is created.
    static const std::string& folder = makeTempFolder("soundtrack");
    return folder + "/" + name;
}

// Both vectors have the same length, one sample per frame. Rate 0 with empty vectors means the
// file could not be opened.
struct Decoded {
    int rate = 0, channels = 0;
    std::vector<float> left, right;
};

Decoded decode(const std::string& path) {
    Decoded d;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return d;
    const vorbis_info* info = ov_info(&file, -1);
    d.rate = static_cast<int>(info->rate);
    d.channels = info->channels;
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // Returns samples per channel, 0 at the end and a negative value on an error; either stops
        // the loop, so a damaged file shows up as too few samples. The pcm buffers belong to the
        // decoder and last only until the next call, hence the copies.
        long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n <= 0) break;
        d.left.insert(d.left.end(), pcm[0], pcm[0] + n);
        // Mono input goes into both vectors, so code that reads left and right together needs no
        // special case.
        d.right.insert(d.right.end(), pcm[d.channels > 1 ? 1 : 0], pcm[d.channels > 1 ? 1 : 0] + n);
    }
    ov_clear(&file);
    return d;
}

// RMS of both channels over [from, to) seconds, in dBFS.
double levelDb(const Decoded& d, double from, double to) {
    // Seconds become sample indices: 0.5 s at 44100 Hz is index 22050. The range must hold at
    // least one sample, as the sum is divided by its length.
    const auto a = static_cast<std::size_t>(from * d.rate),
               b = static_cast<std::size_t>(to * d.rate);
    double sum = 0.0;
    for (std::size_t i = a; i < b && i < d.left.size(); ++i)
        sum += d.left[i] * d.left[i] + d.right[i] * d.right[i];
    // The 2 averages the two channels. The floor of 1e-20 keeps digital silence away from log10(0)
    // and reports it as -200 dB.
    return 10.0 * std::log10(std::max(sum / (2.0 * static_cast<double>(b - a)), 1e-20));
}

// Decoded on first use and then shared, so the whole track is decoded once per test process.
const Decoded& track() {
    static const Decoded d = decode(trackPath);
    return d;
}

// "Name: value" lines of ffmpeg's ebur128 summary.
std::map<std::string, double> loudnessSummary(const std::string& path) {
    // The filter reports on stderr, which is why r.err is parsed below, and the null output
    // discards the audio.
    ProcessResult r = runProcess({"ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af",
                                  "ebur128=peak=true", "-f", "null", "-"},
                                 {}, 300);
    std::map<std::string, double> values;
    if (r.exitCode != 0) return values;
    // Measurements logged while the file plays come before the summary; searching from the end
    // skips them.
    std::istringstream lines(r.err.substr(r.err.rfind("Summary:")));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        double value;
        // "I: -14.0 LUFS" stores -14.0 under "I:". A heading such as "Integrated loudness:" has no
        // number as its second word and is skipped. A repeated key keeps its last value.
        if (words >> key >> value) values[key] = value;
    }
    return values;
}

}  // namespace

TEST(MusicTrack, IsStereoOggVorbisAt44100HzOf141Seconds) {
    ProcessResult r =
        runProcess({"ffprobe", "-v", "error", "-show_entries",
                    "stream=codec_name,sample_rate,channels:format=duration,format_name", "-of",
                    "default=noprint_wrappers=1", trackPath});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("codec_name=vorbis"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("format_name=ogg"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sample_rate=44100"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("channels=2"), std::string::npos) << r.out;
    const auto at = r.out.find("duration=");
    ASSERT_NE(at, std::string::npos) << r.out;
    // 9 is the length of "duration=", and stod stops at the line end. The container's duration
    // gets a tolerance; the decoded count below must be exact, 6,218,100 samples per channel.
    EXPECT_NEAR(std::stod(r.out.substr(at + 9)), 141.0, 0.05);
    // The decoder agrees, sample for sample.
    EXPECT_EQ(track().left.size(), 141u * 44100u);
}

TEST(MusicTrack, MeetsTheLoudnessTargetWithTruePeaksBelowMinusOneDb) {
    const auto summary = loudnessSummary(trackPath);
    // A failed ffmpeg run gives an empty map, caught here before at() would throw.
    ASSERT_TRUE(summary.count("I:") && summary.count("Peak:")) << "no ebur128 summary";
    EXPECT_NEAR(summary.at("I:"), -14.0, 1.0);
    EXPECT_LE(summary.at("Peak:"), -1.0);
}

TEST(MusicTrack, NeverClipsAndIsNeverNearlySilentForFourSeconds) {
    const Decoded& d = track();
    ASSERT_EQ(d.channels, 2);
    float peak = 0.0f;
    for (std::size_t i = 0; i < d.left.size(); ++i)
        peak = std::max({peak, std::abs(d.left[i]), std::abs(d.right[i])});
    // A sample peak of 0.95 is about -0.45 dBFS.
    EXPECT_LT(peak, 0.95f);
    // Windows overlap, starting every quarter second from 6 s to 134 s, so a gap cannot hide
    // across a window border. The fades at both ends are left out.
    for (double from = 6.0; from + 4.0 <= 138.0; from += 0.25)
        ASSERT_GT(levelDb(d, from, from + 4.0), -40.0) << "near silence from " << from << " s";
}

// The music follows the picture: it rises out of silence, is quieter in the breaks than in the
// main parts, and is silent again after 140 s.
TEST(MusicTrack, SectionsFollowThePicture) {
    const Decoded& d = track();
    EXPECT_LT(levelDb(d, 0.0, 0.5), -60.0);
    // The opening must be at least 12 dB down, about a quarter of the later amplitude.
    EXPECT_LT(levelDb(d, 0.0, 2.0) + 12.0, levelDb(d, 4.0, 6.0));
    EXPECT_LT(levelDb(d, 140.5, 141.0), -70.0);
    // Times are in seconds. The loud range must beat the quiet one by more than 1.5 dB.
    struct Louder {
        double loudFrom, loudTo, quietFrom, quietTo;
    };
    const Louder cases[] = {
        {30, 35, 15.5, 18},    // first main part over the breakdown
        {62, 82, 86, 92},      // second main part over the break
        {62, 82, 18, 28},      // more energy than the new theme
        {120, 125, 92, 98},    // the finale over the lighter groove
        {112, 117, 102, 105},  // the groove builds
        {128, 132, 136, 140},  // the outro fades
    };
    for (const auto& c : cases)
        EXPECT_GT(levelDb(d, c.loudFrom, c.loudTo), levelDb(d, c.quietFrom, c.quietTo) + 1.5)
            << c.loudFrom << "-" << c.loudTo << " s against " << c.quietFrom << "-" << c.quietTo
            << " s";
}

// The player reads the file whole and hands the bytes to the sound layer.
TEST(MusicTrack, OpensFromMemoryInTheSoundLayer) {
    const std::string text = readFile(trackPath);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    ASSERT_FALSE(bytes.empty());
    quorvane::platform::SoundSystem sound;
    ASSERT_TRUE(sound.init(quorvane::platform::SoundSystem::silentDevice, 44100));
    const auto stream = sound.createStream(bytes.data(), bytes.size());
    ASSERT_NE(stream, 0u);
    // The tolerance is one sample.
    EXPECT_NEAR(sound.length(stream), 141.0, 1.0 / 44100);
    EXPECT_EQ(sound.position(stream), 0.0);
    ASSERT_TRUE(sound.setPosition(stream, 128.0));  // the credits
    EXPECT_NEAR(sound.position(stream), 128.0, 1.0 / 44100);
    sound.free();
}

TEST(MusicGenerator, WritesTheSameBytesEveryRun) {
    const std::string again = tempFile("again.ogg");
    // One thread here, two in the build: the result must not depend on either.
    ProcessResult r = runProcess({generatorPath, "-o", again, "--threads", "1"}, {}, 300);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string built = readFile(trackPath), fresh = readFile(again);
    std::filesystem::remove(again);
    // Without this floor, two unreadable files would both be empty and compare equal.
    ASSERT_GT(built.size(), 100000u);
    // Compared as a bool, so a mismatch does not print both files' binary contents.
    EXPECT_TRUE(built == fresh) << "the generator is not deterministic";
}

TEST(MusicGenerator, RendersTheStartOnly) {
    const std::string part = tempFile("start.ogg");
    ProcessResult r =
        runProcess({generatorPath, "-o", part, "--seconds", "3", "--threads", "1"}, {}, 120);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Decoded d = decode(part);
    std::filesystem::remove(part);
    // Exactly 132,300 samples: the cut must not be rounded to a Vorbis block.
    EXPECT_EQ(d.left.size(), 3u * 44100u);
}

TEST(MusicGenerator, RefusesBadArgumentsAndLeavesNoFileBehind) {
    const std::string out = tempFile("bad.ogg");
    // Covers no arguments, a missing value, no output, lengths outside the 141 s track, values
    // that are not whole numbers or not numbers, and an unknown option. Each must exit with 2,
    // which sets bad usage apart from the failed write below, which exits with 1.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-o"},
        {"--seconds", "10"},
        {"-o", out, "--seconds", "0"},
        {"-o", out, "--seconds", "142"},
        {"-o", out, "--seconds", "ten"},
        {"-o", out, "--threads", "0"},
        {"-o", out, "--threads", "1.5"},
        {"-o", out, "--loud"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{generatorPath};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessResult r = runProcess(argv);
        EXPECT_EQ(r.exitCode, 2) << args.size();
        EXPECT_NE(r.err.find("quorvane-music"), std::string::npos) << r.err;
        // The cases share one output path, so a file left by any of them fails the test.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // An output folder that does not exist: one clear line naming the file, exit 1, nothing
    // written.
    const std::string missing = tempFile("no-such-folder") + "/track.ogg";
    // The arguments are valid here, so only the output path can fail; one second keeps the run
    // short.
    ProcessResult r = runProcess({generatorPath, "-o", missing, "--seconds", "1"}, {}, 120);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write " + missing), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(missing + ".part"));
}
