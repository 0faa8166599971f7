// The music file as the player and the capture read it: what readMusicFile refuses and why,
// and where decodeOggSpan puts each stretch of a file that was cut short or lost a page.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/SoundFile.h"
#include "support/Files.h"
#include "support/OggFixture.h"
#include "support/PictureFiles.h"
#include "support/TempFolder.h"

using namespace quorvane;

namespace {

constexpr int rate = 44100;

// Never the same twice in a row, so audio out of its place never matches what belongs there.
float noisyTone(double t) {
    return static_cast<float>(0.3 * std::sin(2.0 * 3.14159265358979 * 440.0 * t) +
                              0.2 * std::sin(2.0 * 3.14159265358979 * 97.0 * t * t));
}

std::vector<std::uint8_t> music() { return test::makeOgg(3.0, rate, 2, noisyTone); }

platform::PcmAudio decoded(const std::string& path, double start, double seconds) {
    platform::PcmAudio audio;
    std::string error;
    EXPECT_TRUE(platform::decodeOggSpan(path, start, seconds, audio, error)) << error;
    EXPECT_EQ(audio.frames(), static_cast<std::size_t>(std::llround(seconds * rate)));
    return audio;
}

// The largest difference between two stereo decodes over frames [from, to).
int largestDifference(const platform::PcmAudio& a, const platform::PcmAudio& b, std::size_t from,
                      std::size_t to) {
    int largest = 0;
    for (std::size_t i = 2 * from; i < 2 * to && i < a.samples.size(); ++i) {
        largest = std::max(largest, std::abs(a.samples[i] - b.samples[i]));
    }
    return largest;
}

int loudest(const platform::PcmAudio& a, std::size_t from, std::size_t to) {
    int top = 0;
    for (std::size_t i = 2 * from; i < 2 * to && i < a.samples.size(); ++i) {
        top = std::max(top, std::abs(static_cast<int>(a.samples[i])));
    }
    return top;
}

}  // namespace

TEST(MusicFile, ReadsOggVorbisWholeAndRefusesAnythingElseByName) {
    const test::TempFolder folder("music-file");
    ASSERT_TRUE(folder.ok());
    const auto good = music();
    auto notVorbis = good;
    // The first packet names its codec: seven bytes after the first page's segment table.
    notVorbis[27 + notVorbis[26] + 6] = 'z';
    const struct {
        const char* name;
        std::function<bool(const std::string&)> make;
        std::string reason;  // empty: read
    } cases[] = {
        {"good", [&](const std::string& p) { return test::writeFile(p, good); }, ""},
        {"missing", [](const std::string&) { return true; }, "no such file"},
        {"empty", [](const std::string& p) { return test::writeFile(p, {}); }, "an empty file"},
        {"folder",
         [](const std::string& p) { return test::makeNotAFile(p, test::NotAFile::Folder); },
         "a folder, not a file"},
        {"named pipe",
         [](const std::string& p) { return test::makeNotAFile(p, test::NotAFile::NamedPipe); },
         "a named pipe, not a file"},
        {"device",
         [](const std::string& p) { return test::makeNotAFile(p, test::NotAFile::Device); },
         "a device, not a file"},
        {"a picture",
         [](const std::string& p) {
             return test::writePngFile(p, 2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4});
         },
         "not an OGG file (it does not begin with an Ogg page)"},
        {"another codec", [&](const std::string& p) { return test::writeFile(p, notVorbis); },
         "an OGG file without Vorbis audio"},
        {"over the limit",
         [](const std::string& p) { return test::makeSparseFile(p, (64ull << 20) + 1); },
         "67108865 bytes, more than the 67108864 (64 MiB) a music file may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".ogg");
        ASSERT_TRUE(c.make(path));
        std::vector<std::uint8_t> bytes{1, 2, 3};
        std::string error;
        const bool read = platform::readMusicFile(path, bytes, error);
        EXPECT_EQ(read, c.reason.empty());
        if (read) {
            EXPECT_EQ(bytes, good);
        } else {
            EXPECT_EQ(error, c.reason);
            EXPECT_TRUE(bytes.empty());
        }
        // The capture's decoder opens the file the same way.
        if (!read && c.reason.find(", not a file") != std::string::npos) {
            platform::PcmAudio audio;
            EXPECT_FALSE(platform::decodeOggSpan(path, 0.0, 1.0, audio, error));
            EXPECT_EQ(error, path + ": " + c.reason);
        }
    }
}

// Cut in the middle of a page: everything up to the last whole page plays as it would, and
// from there on the span is silent, wherever it starts.
TEST(MusicSpan, ACutFileIsSilentFromWhereItsDataEnds) {
    const test::TempFolder folder("music-span");
    ASSERT_TRUE(folder.ok());
    const auto whole = music();
    const auto pages = test::oggPages(whole);
    std::size_t k = 0;
    while (k < pages.size() && pages[k].granule < rate * 3 / 2) ++k;
    ASSERT_LT(k + 1, pages.size());
    auto cut = whole;
    cut.resize(pages[k].offset + pages[k].size / 2);
    const auto dataEnds = static_cast<std::size_t>(pages[k - 1].granule);
    ASSERT_TRUE(test::writeFile(folder.file("whole.ogg"), whole));
    ASSERT_TRUE(test::writeFile(folder.file("cut.ogg"), cut));

    const auto full = decoded(folder.file("whole.ogg"), 0.0, 3.0);
    const auto short_ = decoded(folder.file("cut.ogg"), 0.0, 3.0);
    EXPECT_EQ(largestDifference(full, short_, 0, dataEnds), 0);
    EXPECT_EQ(loudest(short_, dataEnds, short_.frames()), 0);
    EXPECT_GT(loudest(full, dataEnds, full.frames()), 3000);

    // A span that starts past the data is all silence, not the data's last stretch again.
    const auto after = decoded(folder.file("cut.ogg"), 2.0, 1.0);
    EXPECT_EQ(loudest(after, 0, after.frames()), 0);
}

// A page gone from the middle: what follows it plays at its own time, and the stretch the
// page held is silent.
TEST(MusicSpan, ALostPageLeavesSilenceAndTheRestInItsPlace) {
    const test::TempFolder folder("music-span");
    ASSERT_TRUE(folder.ok());
    const auto whole = music();
    const auto pages = test::oggPages(whole);
    std::size_t k = 0;
    while (k < pages.size() && pages[k].granule < rate) ++k;
    ASSERT_LT(k + 2, pages.size());
    auto holed = whole;
    holed.erase(holed.begin() + static_cast<long>(pages[k].offset),
                holed.begin() + static_cast<long>(pages[k].offset + pages[k].size));
    const auto lostFrom = static_cast<std::size_t>(pages[k - 1].granule);
    const auto lostTo = static_cast<std::size_t>(pages[k].granule);
    ASSERT_GT(lostTo - lostFrom, 1024u);
    ASSERT_TRUE(test::writeFile(folder.file("whole.ogg"), whole));
    ASSERT_TRUE(test::writeFile(folder.file("holed.ogg"), holed));

    const auto full = decoded(folder.file("whole.ogg"), 0.0, 3.0);
    const auto damaged = decoded(folder.file("holed.ogg"), 0.0, 3.0);
    EXPECT_EQ(largestDifference(full, damaged, 0, lostFrom), 0);
    // The first packet after the gap lacks the one it overlaps; from the next page on, the
    // music is exactly where it belongs.
    const auto settled = static_cast<std::size_t>(pages[k + 1].granule);
    EXPECT_EQ(largestDifference(full, damaged, settled, full.frames()), 0);
    EXPECT_EQ(loudest(damaged, lostFrom, lostTo - 1024), 0);
}
