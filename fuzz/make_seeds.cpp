// Writes the fuzzers' seed corpora into FOLDER/png, FOLDER/jpeg and FOLDER/ogg: small files of
// every kind the decoders meet, accepted and refused alike, so the fuzzers start deep inside
// libpng, libjpeg-turbo and libvorbis rather than at their front doors; and into
// FOLDER/capture-options and FOLDER/player-options the command lines of every mode and option
// (words between NUL bytes).
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/OggFixture.h"
#include "support/PictureFiles.h"

using namespace quorvane::test;

namespace {

// Samples per pixel, which main uses to size a PNG seed's sample list. Grey and palette pictures
// both land in the default: a palette pixel is a single index, however many channels its colour
// has.
int channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// One seed per command line: its words, each ended by a NUL byte.
bool writeCommandLines(const std::string& folder,
                       const std::vector<std::vector<std::string>>& lines) {
    // Creates missing parents too and accepts a folder that already exists. This overload throws
    // on failure, so an unusable folder ends the run instead of clearing ok.
    std::filesystem::create_directories(folder);
    bool ok = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::uint8_t> bytes;
        // The words {"--at", "30"} become 8 bytes: 4 + 1 for the first, 2 + 1 for the second. The
        // program's name is left out because fuzz::Arguments puts it in front itself.
        for (const std::string& word : lines[i]) {
            bytes.insert(bytes.end(), word.begin(), word.end());
            bytes.push_back(0);
        }
        // With &= a failed write is remembered while the remaining lines are still written. The
        // index is the file name, so inserting a line renames the seeds after it.
        ok &= writeFile(folder + "/line" + std::to_string(i), bytes);
    }
    return ok;
}

bool writeOggSeeds(const std::string& folder) {
    std::filesystem::create_directories(folder);
    // Builds a sine of half amplitude as a function of seconds. The inner lambda copies hz, since
    // it outlives the call that made it.
    auto tone = [](double hz) {
        return [hz](double t) {
            return static_cast<float>(0.5 * std::sin(6.283185307179586 * hz * t));
        };
    };
    const auto stereo = makeOgg(1.0, 44100, 2, tone(330.0));
    const auto mono = makeOgg(0.2, 8000, 1, tone(440.0));
    const auto six = makeOgg(0.1, 48000, 6, tone(220.0));
    bool ok = writeFile(folder + "/stereo-44100.ogg", stereo) &&
              writeFile(folder + "/mono-8000.ogg", mono) &&
              writeFile(folder + "/six-48000.ogg", six);
    // Two links of different formats, one after the other, as a chained file holds them.
    auto chained = stereo;
    const auto second = makeOgg(0.2, 22050, 1, tone(550.0), 2);
    // Ogg chaining is plain concatenation of complete streams, so appending the bytes is enough.
    // The work is done on a copy because the damaged files below start from the intact stereo.
    chained.insert(chained.end(), second.begin(), second.end());
    ok &= writeFile(folder + "/chained.ogg", chained);
    // Damage: the file cut in its last audio page, and a page whose checksum no longer fits.
    const auto pages = oggPages(stereo);
    // Four pages keep every index below valid and put the scrambled page at index 2 or later,
    // behind the first two. With fewer pages the three damaged files are left out and ok stays as
    // it is.
    if (pages.size() >= 4) {
        auto cut = stereo;
        // Ends the file halfway through the last page: one of 400 bytes at offset 9000 would leave
        // 9200 bytes.
        cut.resize(pages.back().offset + pages.back().size / 2);
        ok &= writeFile(folder + "/cut.ogg", cut);
        auto scrambled = stereo;
        const OggPage& hit = pages[pages.size() - 2];
        // An Ogg page opens with 27 fixed bytes that include its checksum. Starting at 30 leaves
        // those alone, so the stored checksum stays while up to 30 bytes behind it change. The
        // bound at the page's end keeps the next page intact.
        for (std::size_t i = hit.offset + 30; i < hit.offset + hit.size && i < hit.offset + 60; ++i)
            scrambled[i] ^= 0x5a;
        ok &= writeFile(folder + "/bad-page.ogg", scrambled);
        // Keeps everything before the third page, so this file stops on a page boundary, unlike
        // cut.ogg.
        ok &= writeFile(folder + "/headers-only.ogg",
                        std::vector<std::uint8_t>(
                            stereo.begin(), stereo.begin() + static_cast<long>(pages[2].offset)));
    }
    return ok;
}

}  // namespace

// Returns 2 for a wrong argument count and 1 if any write reported failure. A failure in one
// corpus does not keep the others from being attempted.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    // The PNG and JPEG names are appended directly, hence the closing slash; the Ogg and
    // command-line writers add their own.
    const std::string png = std::string(argv[1]) + "/png/";
    const std::string jpeg = std::string(argv[1]) + "/jpeg/";
    std::filesystem::create_directories(png);
    std::filesystem::create_directories(jpeg);
    bool ok = true;

    struct Png {
        const char* name;
        int type, depth;
        bool interlaced, transparency;
    };
    const Png pngs[] = {
        {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey8-trns", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgb8-interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"rgb8-trns", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
        {"palette8-trns", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"palette8-interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, false},
        {"palette2-interlaced-trns", PNG_COLOR_TYPE_PALETTE, 2, true, true},
        {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey-alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba8-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
    };
    for (const Png& p : pngs) {
        // Seven pixels do not fill whole bytes at the low depths: a row takes 7 bits at depth 1,
        // 14 at depth 2 and 28 at depth 4, so rows end in padding bits.
        const int w = 7, h = 5;
        std::vector<int> samples;
        // The modulo keeps each sample, or palette index, within the depth: at 8 bits i = 7 gives
        // 259 % 256 = 3, and at 1 bit the values alternate between 0 and 1.
        for (int i = 0; i < w * h * channelsOf(p.type); ++i)
            samples.push_back((i * 37) % (1 << p.depth));
        ok &= writePngFile(png + p.name + ".png", w, h, p.type, p.depth, samples, p.interlaced,
                           p.transparency);
    }

    // Both sides are one more than a multiple of 8, so the last column and row of 8x8 JPEG blocks
    // are only partly covered by the picture.
    const int w = 17, h = 9;
    auto pixels = [&](int channels) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < w * h * channels; ++i)
            bytes.push_back(static_cast<std::uint8_t>(i * 13));
        return bytes;
    };
    for (int channels : {1, 3, 4}) {
        const std::string kind = channels == 1 ? "grey" : channels == 3 ? "rgb" : "cmyk";
        for (bool progressive : {false, true}) {
            const std::string name = kind + (progressive ? "-progressive" : "-baseline");
            ok &=
                writeJpegFile(jpeg + name + ".jpg", w, h, channels, pixels(channels), progressive);
            ok &= writeArithmeticJpegFile(jpeg + name + "-arithmetic-restarts.jpg", w, h, channels,
                                          pixels(channels), progressive, 1);
        }
    }
    // Every coefficient in a scan of its own: 190 scans, and 1140 (past the loader's limit).
    ok &= writeManyScanJpegFile(jpeg + "scans190.jpg", w, h, pixels(3), 0);
    // The counts fit one DC scan shared by three components plus 63 AC scans for each, 1 + 3 * 63
    // = 190, and this file has six times as many.
    ok &= writeManyScanJpegFile(jpeg + "scans1140.jpg", w, h, pixels(3), 5);

    ok &= writeOggSeeds(std::string(argv[1]) + "/ogg");
    // Options with values appear both as two words and joined by an equals sign, since the two
    // forms give the fuzzer different word boundaries to mutate.
    ok &= writeCommandLines(
        std::string(argv[1]) + "/capture-options",
        {{"--at", "30", "-o", "f.png"},
         {"--size=1920x1080", "--from", "10", "--to", "20.5", "--fps", "30000/1001", "-o", "x.mp4"},
         {"--bench", "--from=0", "--to=5", "--csv", "a.csv", "--plot", "p.png"},
         {"--part", "2/8", "--lossless", "-o", "p.mkv"},
         {"--join", "j.mp4", "p1.mp4", "p2.mp4"},
         {"--supersample", "2", "--overlay", "-C", "dir", "-o", "frames/"},
         {"--preset", "slow", "--crf", "20", "--fps=25", "-o", "x.webm"},
         {"--to=1", "-o", "-"},
         {"--help"},
         {"--version"}});
    // Includes a value that itself begins with a dash, -37.5, and a word after a bare double dash.
    ok &= writeCommandLines(std::string(argv[1]) + "/player-options",
                            {{"--windowed", "--size", "800x600", "--start", "61"},
                             {"--fullscreen", "--size=desktop", "--display", "1", "--no-vsync"},
                             {"--audio-delay", "-37.5", "--verbose", "-C", "dir", "--no-dialog"},
                             {"--start=0.5", "--", "extra"},
                             {"--version"}});
    return ok ? 0 : 1;
}
