/*
 * Writes small PNG and JPEG files into one temporary folder, loads them through `Image` and
 * compares pixel type, size, bytes and messages with what went in. The makers return the path they
 * wrote, and the helpers that cut, flip or insert bytes rewrite that same file and return its path
 * again, so a case reads as a chain: make, damage, load. Expected pixels come from the same sample
 * functions that fed the writers. The table-driven tests pair such a chain with its result, while
 * most flip checks build their images in memory.
 */
#include "image/Image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/PictureFiles.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The folder is made on the first call and shared from then on, so file names must differ between
// cases: a second maker using the same name would write over the first one's file.
std::string folder() {
    static const std::string path = makeTempFolder("image-test");
    return path;
}

// 3 x 3 samples for a PNG of `colorType` and `depth`: row y, column x, channel c.
std::vector<int> pngSamples(int colorType, int depth, int width = 3, int height = 3) {
    // A palette picture counts as one channel because its sample is an index into the palette, not
    // a colour.
    const int channels = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE ? 1
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA                                ? 2
                         : colorType == PNG_COLOR_TYPE_RGB                                       ? 3
                                                           : 4;
    // The largest sample the depth can hold: 1 for 1 bit, 255 for 8 bits, 65535 for 16.
    const int top = (1 << depth) - 1;
    std::vector<int> samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // In a 3 x 3 picture of 8 bits the values stay below the wrap (at most 80 + 20 + 9 =
            // 109) and no two are equal, so a swapped row, column or channel shows up in a
            // comparison. At 1 bit they wrap to 0 and 1.
            for (int c = 0; c < channels; ++c)
                samples.push_back((y * 40 + x * 10 + c * 3) % (top + 1));
        }
    }
    return samples;
}

// Top half red, bottom half blue.
std::vector<std::uint8_t> jpegPixels(int width, int height, int channels) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With 16 rows the colours change between rows 7 and 8, which is also an edge of
            // JPEG's 8 x 8 blocks.
            const bool top = y < height / 2;
            if (channels == 1) {
                pixels.push_back(top ? 200 : 40);
            } else {
                pixels.insert(pixels.end(), {static_cast<std::uint8_t>(top ? 255 : 0), 0,
                                             static_cast<std::uint8_t>(top ? 0 : 255)});
                if (channels == 4) pixels.push_back(30);  // CMYK's fourth ink
            }
        }
    }
    return pixels;
}

// Writes a 3 x 3 PNG filled by `pngSamples`, so a test can call that function again with the same
// colour type and depth to get the expected samples. A failed write is reported, but the path is
// still returned.
std::string png(const std::string& name, int colorType, int depth, bool interlaced = false) {
    const std::string path = folder() + "/" + name;
    EXPECT_TRUE(
        writePngFile(path, 3, 3, colorType, depth, pngSamples(colorType, depth), interlaced));
    return path;
}

// Writes a 16 x 16 JPEG with 1, 3 or 4 channels from `jpegPixels`; `progressive` spreads the
// picture over several scans.
std::string jpeg(const std::string& name, int channels, bool progressive = false) {
    const std::string path = folder() + "/" + name;
    EXPECT_TRUE(writeJpegFile(path, 16, 16, channels, jpegPixels(16, 16, channels), progressive));
    return path;
}

// Keeps the leading share `keep` of the file, rounded down to whole bytes, and writes it back in
// place: 0.6 of 101 bytes leaves 60. `keep` has to stay at or below 1, since a larger value would
// pad the file with zeros.
std::string truncated(const std::string& path, double keep) {
    auto bytes = readFile(path);
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * keep));
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
}

// Damages the compressed picture data: a PNG gets flipped bits inside its IDAT chunk, which
// the chunk checksum catches; a JPEG, which has no checksums, gets an end-of-image marker in
// the middle of its entropy-coded data.
std::string corrupted(const std::string& path, bool isJpeg = false) {
    auto bytes = readFile(path);
    // Used only when the search below finds no place to damage.
    std::size_t middle = bytes.size() / 2;
    if (isJpeg) {
        // a few bytes into the data after the (first) start-of-scan header
        for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
                // The two bytes after the marker are the header's length, high byte first, and
                // they count themselves, so i + 2 + length is the first data byte. A
                // three-component header has length 12: data starts at i + 14 and the damage lands
                // at i + 18.
                middle = i + 2 + (bytes[i + 2] << 8 | bytes[i + 3]) + 4;
                break;
            }
        }
        EXPECT_LT(middle + 1, bytes.size());
        // 0xFF 0xD9 is the end-of-image marker. It overwrites two data bytes rather than being
        // inserted, so the file keeps its length.
        bytes[middle] = 0xFF;
        bytes[middle + 1] = 0xD9;
    } else {
        for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
            if (bytes[i] == 'I' && bytes[i + 1] == 'D' && bytes[i + 2] == 'A' &&
                bytes[i + 3] == 'T') {
                // Steps over the four letters and the two-byte zlib header, so the flips hit the
                // start of the deflate stream. The refusal expected in RefusalsSayWhyInOurWords
                // quotes the decompressor's complaint about exactly these bytes; another offset or
                // mask may give another message.
                middle = i + 6;
                break;
            }
        }
        EXPECT_LT(middle + 1, bytes.size());
        bytes[middle] ^= 0x5A;
        bytes[middle + 1] ^= 0x5A;
    }
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
}

// Inserts `extra` just before the first marker `marker` (0xFF, marker) of a JPEG.
std::string withBytesBefore(const std::string& path, std::uint8_t marker,
                            const std::vector<std::uint8_t>& extra) {
    auto bytes = readFile(path);
    // Starts after the two-byte start-of-image marker. This is a plain byte search, not a walk
    // over segments, so it stops at the first matching pair wherever that lies.
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) {
            bytes.insert(bytes.begin() + static_cast<long>(i), extra.begin(), extra.end());
            EXPECT_TRUE(writeFile(path, bytes));
            return path;
        }
    }
    // A missing marker fails the test here; the unchanged path is returned so that the caller can
    // still run on.
    ADD_FAILURE() << "no marker " << int(marker) << " in " << path;
    return path;
}

// Going by the case names, 0 refinements make 190 scans, which must load, and 5 make 1140, which
// must be refused; the accepted limit lies somewhere between them.
std::string manyScans(const std::string& name, int refinements) {
    const std::string path = folder() + "/" + name;
    EXPECT_TRUE(writeManyScanJpegFile(path, 16, 16, jpegPixels(16, 16, 3), refinements));
    return path;
}

// Something that is not a file, under a picture's name.
std::string notAFile(const std::string& name, NotAFile kind) {
    // The path ends in a picture's extension, so the decoder choice by name succeeds and the
    // refusal has to come from the kind of thing found there.
    const std::string path = folder() + "/" + name;
    EXPECT_TRUE(makeNotAFile(path, kind)) << path;
    return path;
}

// The header declares the given size but the data ends before the last row. At 4096 x 4096 the
// size is exactly the pixel budget, so the missing data is what gets refused; at 16384 x 16384 the
// size itself is.
std::string shortPng(const std::string& name, std::uint32_t width, std::uint32_t height) {
    const std::string path = folder() + "/" + name;
    EXPECT_TRUE(writeShortPngFile(path, width, height, 4));
    return path;
}

// Where a JPEG's entropy-coded data begins: after the (first) start-of-scan header.
std::size_t scanDataStart(const std::vector<std::uint8_t>& bytes) {
    // Same length arithmetic as in `corrupted`. Without a start of scan it reports a failure and
    // returns the file's size, which then also fails the caller's bounds check.
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            return i + 2 + (bytes[i + 2] << 8 | bytes[i + 3]);
    }
    ADD_FAILURE() << "no start of scan";
    return bytes.size();
}

// A JPEG whose entropy-coded data has a run of 1 bits longer than any code: 8 bytes of 0xFF,
// each stuffed with 0x00 as the format wants, a few bytes into the data.
std::string withBadCode(const std::string& path) {
    auto bytes = readFile(path);
    std::size_t at = scanDataStart(bytes) + 4;
    EXPECT_LT(at + 16, bytes.size());
    // A zero byte after 0xFF is dropped by the decoder, so these 16 bytes read as 64 one bits. A
    // Huffman code has at most 16 bits and JPEG never assigns the code of all ones, so wherever
    // the run is entered, the decoder soon meets a code that is in no table.
    for (int i = 0; i < 8; ++i, at += 2) {
        bytes[at] = 0xFF;
        bytes[at + 1] = 0x00;
    }
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
}

// More bytes after the picture data than the decoder reads ahead: left over once the picture's
// codes are read.
const std::vector<std::uint8_t> leftOver(32, 0x2A);

// One file and what loading it must give. `make` is a function so that the file is written when
// its test runs, not while the global table is being built.
struct LoaderCase {
    const char* name;
    std::function<std::string()> make;  // writes the file, returns the path to load
    int pixelType;                      // Empty: the load must fail
    int width;
    int height;
};

// GoogleTest finds this through the argument's namespace and uses it to print a case by name
// instead of dumping the struct's bytes; it has to stay in the same namespace as `LoaderCase`.
void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.name; }

class LoaderTest : public ::testing::TestWithParam<LoaderCase> {};

// A failing case expects `Empty` with size 0 x 0. An RGB PNG is expected as `Rgba`, four bytes per
// pixel, whereas JPEGs, grey ones included, come out as `Rgb`.
const LoaderCase loaderCases[] = {
    // PNG colour types and bit depths: only 8-bit grey, RGB, palette and RGBA load.
    {"grey1", [] { return png("grey1.png", PNG_COLOR_TYPE_GRAY, 1); }, Empty, 0, 0},
    {"grey2", [] { return png("grey2.png", PNG_COLOR_TYPE_GRAY, 2); }, Empty, 0, 0},
    {"grey4", [] { return png("grey4.png", PNG_COLOR_TYPE_GRAY, 4); }, Empty, 0, 0},
    {"grey8", [] { return png("grey8.png", PNG_COLOR_TYPE_GRAY, 8); }, Luminance, 3, 3},
    {"grey16", [] { return png("grey16.png", PNG_COLOR_TYPE_GRAY, 16); }, Empty, 0, 0},
    {"rgb8", [] { return png("rgb8.png", PNG_COLOR_TYPE_RGB, 8); }, Rgba, 3, 3},
    {"rgb16", [] { return png("rgb16.png", PNG_COLOR_TYPE_RGB, 16); }, Empty, 0, 0},
    {"palette1", [] { return png("palette1.png", PNG_COLOR_TYPE_PALETTE, 1); }, Empty, 0, 0},
    {"palette2", [] { return png("palette2.png", PNG_COLOR_TYPE_PALETTE, 2); }, Empty, 0, 0},
    {"palette4", [] { return png("palette4.png", PNG_COLOR_TYPE_PALETTE, 4); }, Empty, 0, 0},
    {"palette8", [] { return png("palette8.png", PNG_COLOR_TYPE_PALETTE, 8); }, Indexed, 3, 3},
    {"greyAlpha8", [] { return png("ga8.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8); }, Empty, 0, 0},
    {"greyAlpha16", [] { return png("ga16.png", PNG_COLOR_TYPE_GRAY_ALPHA, 16); }, Empty, 0, 0},
    {"rgba8", [] { return png("rgba8.png", PNG_COLOR_TYPE_RGB_ALPHA, 8); }, Rgba, 3, 3},
    {"rgba16", [] { return png("rgba16.png", PNG_COLOR_TYPE_RGB_ALPHA, 16); }, Empty, 0, 0},
    {"rgbInterlaced", [] { return png("rgbi.png", PNG_COLOR_TYPE_RGB, 8, true); }, Rgba, 3, 3},
    // Choosing the decoder by the name.
    {"upperCasePng", [] { return png("upper.PNG", PNG_COLOR_TYPE_RGB, 8); }, Rgba, 3, 3},
    {"mixedCaseJpg", [] { return jpeg("mixed.JpG", 3); }, Rgb, 16, 16},
    {"jpegFourLetters", [] { return jpeg("photo.jpeg", 3); }, Empty, 0, 0},
    {"noDot", [] { return png("nodot", PNG_COLOR_TYPE_RGB, 8); }, Empty, 0, 0},
    {"dotOnlyInFolder",
     [] {
         // The folder's name has the extension and the file's has none, so a search for the last
         // dot in the whole path would wrongly find ".png/picture".
         std::filesystem::create_directories(folder() + "/album.png");
         return png("album.png/picture", PNG_COLOR_TYPE_RGB, 8);
     },
     Empty, 0, 0},
    {"pngBytesNamedJpg", [] { return png("wrong.jpg", PNG_COLOR_TYPE_RGB, 8); }, Empty, 0, 0},
    {"missingFile", [] { return folder() + "/missing.png"; }, Empty, 0, 0},
    {"emptyFile",
     [] {
         writeFile(folder() + "/empty.png", {});
         return folder() + "/empty.png";
     },
     Empty, 0, 0},
    // JPEG kinds.
    {"jpegRgb", [] { return jpeg("rgb.jpg", 3); }, Rgb, 16, 16},
    {"jpegGrey", [] { return jpeg("grey.jpg", 1); }, Rgb, 16, 16},
    {"jpegProgressive", [] { return jpeg("progressive.jpg", 3, true); }, Rgb, 16, 16},
    {"jpeg190Scans", [] { return manyScans("scans190.jpg", 0); }, Rgb, 16, 16},
    // Refused: four channels, and more scans than any encoder writes.
    {"jpegCmyk", [] { return jpeg("cmyk.jpg", 4); }, Empty, 0, 0},
    {"jpeg1140Scans", [] { return manyScans("scans1140.jpg", 5); }, Empty, 0, 0},
    // Damaged files of each kind.
    {"pngTruncated", [] { return truncated(png("cut.png", PNG_COLOR_TYPE_RGB, 8), 0.6); }, Empty, 0,
     0},
    {"pngHeaderOnly", [] { return truncated(png("head.png", PNG_COLOR_TYPE_RGB, 8), 0.3); }, Empty,
     0, 0},
    {"pngCorrupt", [] { return corrupted(png("bad.png", PNG_COLOR_TYPE_RGBA, 8)); }, Empty, 0, 0},
    {"jpegTruncated", [] { return truncated(jpeg("cut.jpg", 3), 0.8); }, Empty, 0, 0},
    {"jpegGreyTruncated", [] { return truncated(jpeg("cutgrey.jpg", 1), 0.8); }, Empty, 0, 0},
    {"jpegProgressiveTruncated", [] { return truncated(jpeg("cutp.jpg", 3, true), 0.7); }, Empty, 0,
     0},
    {"jpegCorrupt", [] { return corrupted(jpeg("bad.jpg", 3), true); }, Empty, 0, 0},
    {"jpegNotJpeg",
     [] {
         writeFile(folder() + "/text.jpg", {'h', 'e', 'l', 'l', 'o'});
         return folder() + "/text.jpg";
     },
     Empty, 0, 0},
    // Sizes a file may not declare.
    {"pngHugeWidth",
     [] {
         const auto path = png("wide.png", PNG_COLOR_TYPE_RGB, 8);
         // One more than the largest accepted side, 16384, which the last case of this table
         // loads. The picture data stays that of a 3 x 3 file.
         setPngSize(path, 16385, 3);
         return path;
     },
     Empty, 0, 0},
    {"pngHugeBoth",
     [] {
         const auto path = png("huge.png", PNG_COLOR_TYPE_RGB_ALPHA, 8);
         // The largest value a PNG size field may hold. Multiplying the two sides overflows 32-bit
         // arithmetic, so the refusal must not depend on such a product.
         setPngSize(path, 0x7fffffff, 0x7fffffff);
         return path;
     },
     Empty, 0, 0},
    {"pngZeroHeight",
     [] {
         const auto path = png("flat.png", PNG_COLOR_TYPE_GRAY, 8);
         setPngSize(path, 3, 0);
         return path;
     },
     Empty, 0, 0},
    {"jpegHugeHeight",
     [] {
         const auto path = jpeg("tall.jpg", 3);
         setJpegSize(path, 16, 16385);
         return path;
     },
     Empty, 0, 0},
    {"jpegHugeBoth",
     [] {
         const auto path = jpeg("hugej.jpg", 3, true);
         // 65500 is libjpeg's own limit for a side, so the library accepts this header and the
         // loader's limits have to turn it down.
         setJpegSize(path, 65500, 65500);
         return path;
     },
     Empty, 0, 0},
    {"jpegZeroWidth",
     [] {
         const auto path = jpeg("thin.jpg", 1);
         setJpegSize(path, 0, 16);
         return path;
     },
     Empty, 0, 0},
    // Not files at all: refused before a byte is read, and never waited on.
    {"folderNamedPng", [] { return notAFile("folder.png", NotAFile::Folder); }, Empty, 0, 0},
    {"namedPipeNamedJpg", [] { return notAFile("pipe.jpg", NotAFile::NamedPipe); }, Empty, 0, 0},
    {"deviceNamedPng", [] { return notAFile("zero.png", NotAFile::Device); }, Empty, 0, 0},
    {"linkLoopNamedJpg", [] { return notAFile("loop.jpg", NotAFile::LinkLoop); }, Empty, 0, 0},
    // More pixels than a picture may have, and a header that promises more than the data holds.
    {"pngOverPixelBudget", [] { return shortPng("bomb.png", 16384, 16384); }, Empty, 0, 0},
    {"pngShortOfItsHeader", [] { return shortPng("short.png", 4096, 4096); }, Empty, 0, 0},
    {"jpegOverPixelBudget",
     [] {
         const auto path = jpeg("wide-tall.jpg", 3);
         // Both sides are well under 16384, but 4097 x 4096 is 16781312 pixels, 4096 over the
         // budget of 16777216, so this case tests the pixel count alone.
         setJpegSize(path, 4097, 4096);
         return path;
     },
     Empty, 0, 0},
    // Picture data damaged after the header: bytes the codes leave over, and a code that
    // stands for nothing.
    {"jpegBytesLeftAfterTheScan",
     [] {
         // The same two bytes are harmless ahead of a table segment, as a later test shows; here
         // they follow the scan data, where the decoder takes them for unused picture data.
         return withBytesBefore(jpeg("left.jpg", 3), 0xD9, {0x00, 0x2A});
     },
     Empty, 0, 0},
    {"jpegBadCode", [] { return withBadCode(jpeg("badcode.jpg", 3)); }, Empty, 0, 0},
    // The largest accepted side still decodes.
    {"pngLargestSide",
     [] {
         const std::string path = folder() + "/long.png";
         // A single row keeps the pixel count small, so the case shows that the side limit itself
         // is inclusive.
         writePngFile(path, 16384, 1, PNG_COLOR_TYPE_GRAY, 8, std::vector<int>(16384, 9));
         return path;
     },
     Luminance, 16384, 1},
};

// The case name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, LoaderTest, ::testing::ValuesIn(loaderCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_P(LoaderTest, LoadsOrFailsEmpty) {
    const LoaderCase& c = GetParam();
    const std::string path = c.make();
    // The constructor loads the file and reports failure through the object's state, so that state
    // is what gets checked.
    Image image(path.c_str());
    EXPECT_EQ(image.pixelType, c.pixelType) << image.error;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    if (c.pixelType == Empty) {
        // A failed load must leave no pixels or palette behind and must say why.
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_TRUE(image.palette.empty());
        EXPECT_FALSE(image.error.empty());
    } else {
        // Rows are packed without padding: a 3 x 3 RGB PNG gives 3 * 3 * 4 = 36 bytes.
        EXPECT_EQ(image.pixels.size(),
                  static_cast<std::size_t>(c.width * c.height * bytesPerPixel(c.pixelType)));
        EXPECT_TRUE(image.error.empty()) << image.error;
        EXPECT_EQ(image.palette.size(), c.pixelType == Indexed ? 256u : 0u);
    }
}

// Each refusal in our words, with the decoder's own after them where it has one.
TEST(Loader, RefusalsSayWhyInOurWords) {
    const struct {
        const char* name;
        std::function<std::string()> make;
        std::string error;
        // False for a message whose ending varies with the JPEG library; then `error` holds just
        // the fixed beginning.
        bool whole = true;  // else the start of the message
    } cases[] = {
        {"folder", [] { return notAFile("dir.png", NotAFile::Folder); }, "a folder, not a file"},
        {"named pipe", [] { return notAFile("fifo.jpg", NotAFile::NamedPipe); },
         "a named pipe, not a file"},
        {"device", [] { return notAFile("dev.jpg", NotAFile::Device); }, "a device, not a file"},
        {"link loop", [] { return notAFile("self.png", NotAFile::LinkLoop); },
         "a loop of symbolic links"},
        {"missing", [] { return folder() + "/gone.png"; }, "no such file"},
        {"empty png",
         [] {
             writeFile(folder() + "/nothing.png", {});
             return folder() + "/nothing.png";
         },
         "the file ends before the picture does"},
        {"empty jpeg",
         [] {
             writeFile(folder() + "/nothing.jpg", {});
             return folder() + "/nothing.jpg";
         },
         "an empty file (Empty input file)"},
        {"text as png",
         [] {
             // Nine bytes, one more than the PNG signature, so the file is refused for its content
             // and not for ending too soon.
             writeFile(folder() + "/words.png", {'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g'});
             return folder() + "/words.png";
         },
         "not a PNG file (Not a PNG file)"},
        {"png as jpeg", [] { return png("png-inside.jpg", PNG_COLOR_TYPE_RGB, 8); },
         "not a JPEG file (Not a JPEG file: starts with 0x89 0x50)"},
        {"png over the pixel budget", [] { return shortPng("bomb2.png", 16384, 16384); },
         "16384 x 16384 pixels, more than the 16777216 (4096 x 4096) a picture may have"},
        {"jpeg over the pixel budget",
         [] {
             const auto path = jpeg("wide-tall2.jpg", 1);
             // A grey JPEG here and a colour one in the table above are both refused one row or
             // column past the budget: it counts pixels, not bytes.
             setJpegSize(path, 4096, 4097);
             return path;
         },
         "4096 x 4097 pixels, more than the 16777216 (4096 x 4096) a picture may have"},
        {"png shorter than its header", [] { return shortPng("short2.png", 4096, 4096); },
         "picture data lost: it ends before the last row (Not enough image data)"},
        {"png cut short", [] { return truncated(png("cut2.png", PNG_COLOR_TYPE_RGB, 8), 0.6); },
         "the file ends before the picture does"},
        {"png damaged data", [] { return corrupted(png("crc.png", PNG_COLOR_TYPE_RGBA, 8)); },
         "damaged picture data (IDAT: invalid stored block lengths)"},
        {"jpeg cut short", [] { return truncated(jpeg("cut3.jpg", 3), 0.8); },
         "picture data lost: the file ends before the picture does (Premature end of JPEG file)"},
        {"jpeg end marker inside the data", [] { return corrupted(jpeg("eoi.jpg", 3), true); },
         "picture data lost: a scan ends early (Corrupt JPEG data: premature end of data "
         "segment)"},
        // How many of them the decoder read ahead depends on its version: the start is ours.
        {"jpeg bytes left over",
         [] { return withBytesBefore(jpeg("left2.jpg", 3), 0xD9, leftOver); },
         "damaged picture data: bytes the picture's codes do not use (Corrupt JPEG data: ", false},
        {"jpeg bad code", [] { return withBadCode(jpeg("badcode2.jpg", 3)); },
         "damaged picture data: a code that stands for nothing (Corrupt JPEG data: bad Huffman "
         "code)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image(c.make().c_str());
        EXPECT_EQ(image.pixelType, Empty);
        // If the real message is shorter than the expected beginning, `substr` returns what there
        // is and the comparison fails normally.
        EXPECT_EQ(c.whole ? image.error : image.error.substr(0, c.error.size()), c.error);
    }
}

TEST(Loader, BytesPerPixelTable) {
    // Indexed by the raw number of the pixel type, so renumbering the types fails here if it
    // changes which number has which size. Numbers outside the known types, such as -1, must give
    // 0.
    const int expected[] = {0, 4, 4, 3, 1, 1, 0};
    for (int type = 0; type <= 6; ++type) EXPECT_EQ(bytesPerPixel(type), expected[type]) << type;
    EXPECT_EQ(bytesPerPixel(-1), 0);
}

TEST(Loader, PngPixelsArriveTopRowFirstInTheirLayout) {
    Image rgb(png("px-rgb.png", PNG_COLOR_TYPE_RGB, 8).c_str());
    Image rgba(png("px-rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8).c_str());
    Image interlaced(png("px-rgbi.png", PNG_COLOR_TYPE_RGB, 8, true).c_str());
    Image grey(png("px-grey.png", PNG_COLOR_TYPE_GRAY, 8).c_str());
    Image indexed(png("px-pal.png", PNG_COLOR_TYPE_PALETTE, 8).c_str());
    const auto rgbSamples = pngSamples(PNG_COLOR_TYPE_RGB, 8);
    const auto rgbaSamples = pngSamples(PNG_COLOR_TYPE_RGB_ALPHA, 8);
    const auto greySamples = pngSamples(PNG_COLOR_TYPE_GRAY, 8);
    // The assertions on the type come before the loops because a failed load has no pixels to
    // index.
    ASSERT_EQ(rgb.pixelType, Rgba);
    ASSERT_EQ(interlaced.pixelType, Rgba);
    // i counts pixels, four bytes apart in the image and three apart in the samples. The red of
    // pixel 4, row 1 and column 1, is byte 16 of the image and sample 12, with the value 40 + 10 =
    // 50.
    for (int i = 0; i < 9; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(rgb.pixels[4 * i + c], rgbSamples[3 * i + c]);
            EXPECT_EQ(interlaced.pixels[4 * i + c], rgbSamples[3 * i + c]);
        }
        EXPECT_EQ(rgb.pixels[4 * i + 3], 255);  // filler alpha
    }
    ASSERT_EQ(rgba.pixelType, Rgba);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(rgba.pixels[i], rgbaSamples[i]);
    ASSERT_EQ(grey.pixelType, Luminance);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(grey.pixels[i], greySamples[i]);
    ASSERT_EQ(indexed.pixelType, Indexed);
    // Palette files are made from one-channel samples too, so their indices equal the grey
    // samples; loading must keep the indices and not turn them into colours.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(indexed.pixels[i], greySamples[i]);
    // Palette entry i of the test files is (i, 255 - i, 7) as red, green, blue.
    EXPECT_EQ(indexed.palette[0], 0x0000FF07u);
    // Palette entries are packed as 0x00RRGGBB with the top byte zero: entry 200 is (200, 55, 7),
    // or 0x00C83707.
    EXPECT_EQ(indexed.palette[200], (200u << 16) | (55u << 8) | 7u);
    EXPECT_EQ(indexed.palette[255], 0x00FF0007u);
}

TEST(Loader, JpegIsRgbTopRowFirst) {
    Image colour(jpeg("px-rgb.jpg", 3).c_str());
    Image grey(jpeg("px-grey.jpg", 1).c_str());
    Image progressive(jpeg("px-prog.jpg", 3, true).c_str());
    ASSERT_EQ(colour.pixelType, Rgb);
    ASSERT_EQ(grey.pixelType, Rgb);
    ASSERT_EQ(progressive.pixelType, Rgb);
    // JPEG is lossy, so a channel may be off by up to 6.
    auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
    for (const Image* image : {&colour, &progressive}) {
        // Three bytes per pixel: row 2, column 5 starts at byte 3 * 37 = 111. Rows 2 and 13 lie
        // away from the colour change between rows 7 and 8, where compression blurs most.
        const std::uint8_t* top = image->pixels.data() + 3 * (2 * 16 + 5);      // row 2
        const std::uint8_t* bottom = image->pixels.data() + 3 * (13 * 16 + 5);  // row 13
        EXPECT_TRUE(near(top[0], 255) && near(top[1], 0) && near(top[2], 0))
            << int(top[0]) << " " << int(top[1]) << " " << int(top[2]);
        EXPECT_TRUE(near(bottom[0], 0) && near(bottom[1], 0) && near(bottom[2], 255))
            << int(bottom[0]) << " " << int(bottom[1]) << " " << int(bottom[2]);
    }
    for (int row : {2, 13}) {
        const std::uint8_t* p = grey.pixels.data() + 3 * (row * 16 + 5);
        // A grey JPEG is widened to three equal channels.
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_TRUE(near(p[0], row < 8 ? 200 : 40)) << int(p[0]);
    }
}

TEST(Loader, JpegWithHarmlessFaultsLoadsAndSaysWhat) {
    // The reference for the cases below, which damage the same progressive picture outside its
    // picture data and must still decode to identical pixels.
    const Image clean(jpeg("clean.jpg", 3, true).c_str());
    ASSERT_EQ(clean.pixelType, Rgb);
    EXPECT_EQ(clean.warning, "");
    const struct {
        const char* name;
        std::function<std::string()> make;
        const char* warning;
    } cases[] = {
        {"stray bytes between segments",
         [] {
             // 0xDB starts a quantization table, a segment ahead of the picture data, so the
             // decoder can skip the two bytes and lose nothing.
             return withBytesBefore(jpeg("stray.jpg", 3, true), 0xDB, {0x00, 0x2A});
         },
         "Corrupt JPEG data: 2 extraneous bytes before marker 0xdb"},
        {"unknown JFIF revision",
         [] {
             const auto path = jpeg("jfif2.jpg", 3, true);
             auto bytes = readFile(path);
             // SOI, APP0, length, "JFIF\0", then the major and minor version.
             EXPECT_EQ(bytes[6], 'J');
             // Two bytes each for SOI, the APP0 marker and the length put "JFIF\0" at 6 to 10 and
             // the major version at 11. The minor version stays 1, hence the "2.01" in the
             // warning.
             bytes[11] = 2;
             EXPECT_TRUE(writeFile(path, bytes));
             return path;
         },
         "Warning: unknown JFIF revision number 2.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image(c.make().c_str());
        ASSERT_EQ(image.pixelType, Rgb) << image.error;
        EXPECT_EQ(image.error, "");
        EXPECT_EQ(image.warning, c.warning);
        EXPECT_EQ(image.pixels, clean.pixels);
    }
    // Lost picture data stays fatal, with its own reason.
    Image cut(truncated(jpeg("cut-again.jpg", 3), 0.8).c_str());
    EXPECT_EQ(cut.pixelType, Empty);
    // When a load fails, the decoder's complaint belongs in `error`, and `warning` stays empty.
    EXPECT_EQ(cut.warning, "");
    EXPECT_NE(cut.error.find("Premature end of JPEG file"), std::string::npos) << cut.error;
    Image scans(manyScans("scans-again.jpg", 5).c_str());
    EXPECT_EQ(scans.error, "too many JPEG scans");
}

TEST(Loader, ReloadReplacesAndFailureEmpties) {
    Image image(png("reload.png", PNG_COLOR_TYPE_RGB, 8).c_str());
    ASSERT_EQ(image.pixelType, Rgba);
    // Loading into a used object must replace type, size and pixels together; a 3 x 3 `Rgba`
    // picture becomes a 16 x 16 `Rgb` one.
    ASSERT_TRUE(image.load(jpeg("reload.jpg", 1).c_str()));
    EXPECT_EQ(image.pixelType, Rgb);
    EXPECT_EQ(image.width, 16);
    // After a failed load the previous picture must be gone, not kept.
    EXPECT_FALSE(image.load((folder() + "/nothing-here.jpg").c_str()));
    EXPECT_EQ(image.pixelType, Empty);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}

// An image built in memory with `rows` rows of 2 pixels; every byte of row r is r + 1.
void fill(Image& image, int type, int rows) {
    // `type` must be one with a nonzero pixel size, or the image would have no bytes to mark.
    const int bpp = bytesPerPixel(type);
    image.pixelType = type;
    image.width = 2;
    image.height = rows;
    image.pixels.assign(static_cast<std::size_t>(2 * bpp * rows), 0);
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < 2 * bpp; ++i)
            image.pixels[r * 2 * bpp + i] = static_cast<std::uint8_t>(r + 1);
    }
}

std::vector<int> rowMarks(const Image& image) {
    const int rowBytes = image.width * bytesPerPixel(image.pixelType);
    std::vector<int> marks;
    for (int r = 0; r < image.height; ++r) {
        // Compares the rest of the row with its first byte, so a flip that moves only part of a
        // row is caught as well as one that puts rows in the wrong order.
        for (int i = 1; i < rowBytes; ++i)
            EXPECT_EQ(image.pixels[r * rowBytes + i], image.pixels[r * rowBytes]);
        marks.push_back(image.pixels[r * rowBytes]);
    }
    return marks;
}

TEST(Flip, OneByOneStaysAndOddHeightKeepsMiddleRow) {
    Image single;
    fill(single, Rgba, 1);
    // `fill` makes two pixels; narrowing the width leaves one, held in bytes 0 to 3, of which the
    // first and last are marked.
    single.width = 1;
    single.pixels[0] = 9;
    single.pixels[3] = 8;
    single.flipVertically();
    EXPECT_EQ(single.pixels[0], 9);
    EXPECT_EQ(single.pixels[3], 8);

    // These types cover pixels of 4, 3 and 1 bytes. With five rows the middle one, marked 3, must
    // stay where it is; with four, both inner rows must trade places.
    for (int type : {Rgba, RgbaGenerated, Rgb, Indexed, Luminance}) {
        Image odd;
        fill(odd, type, 5);
        odd.flipVertically();
        EXPECT_EQ(rowMarks(odd), (std::vector<int>{5, 4, 3, 2, 1})) << type;
        Image even;
        fill(even, type, 4);
        even.flipVertically();
        EXPECT_EQ(rowMarks(even), (std::vector<int>{4, 3, 2, 1})) << type;
    }
}

TEST(Flip, UnknownTypeIsLeftAlone) {
    Image image;
    fill(image, Rgb, 3);
    image.pixelType = 7;
    image.flipVertically();
    // Restored because `rowMarks` works out the row length from the type.
    image.pixelType = Rgb;
    EXPECT_EQ(rowMarks(image), (std::vector<int>{1, 2, 3}));
}

TEST(Flip, LoadedPictureTurnsBottomRowFirst) {
    Image image(png("flip.png", PNG_COLOR_TYPE_GRAY, 8).c_str());
    ASSERT_EQ(image.pixelType, Luminance);
    const auto samples = pngSamples(PNG_COLOR_TYPE_GRAY, 8);
    image.flipVertically();
    for (int y = 0; y < 3; ++y) {
        // The top row must now hold the samples of row 2: 80, 90, 100.
        for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixels[y * 3 + x], samples[(2 - y) * 3 + x]);
    }
}

}  // namespace
