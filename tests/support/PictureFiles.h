#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/Files.h"       // readFile, writeFile
#include "support/TempFolder.h"  // makeTempFolder

namespace quorvane::test {

// Small picture files written by tests, in the exact layout a case needs.

// A PNG of any colour type, bit depth and interlace. `samples` holds width x height x channels
// values (0..2^depth-1), top row first; palette files get 2^depth grey-ramp entries.
// `transparency` adds a tRNS chunk: an alpha ramp over the palette, or sample value 0 as the
// transparent grey or colour.
bool writePngFile(const std::string& path, int width, int height, int colorType, int bitDepth,
                  const std::vector<int>& samples, bool interlaced = false,
                  bool transparency = false);
// A JPEG of 1 (grey), 3 (RGB) or 4 (CMYK, with Adobe's marker) channels, quality 100, rows
// top first.
bool writeJpegFile(const std::string& path, int width, int height, int channels,
                   const std::vector<std::uint8_t>& pixels, bool progressive = false);
// A progressive RGB JPEG with a scan for every coefficient of every component, and
// `refinements` more for each bit of successive approximation: 190 scans for 0, 1140 for 5.
bool writeManyScanJpegFile(const std::string& path, int width, int height,
                           const std::vector<std::uint8_t>& pixels, int refinements);
// A JPEG with arithmetic instead of Huffman coding, and restart markers every `restartRows`
// rows of blocks (0: none).
bool writeArithmeticJpegFile(const std::string& path, int width, int height, int channels,
                             const std::vector<std::uint8_t>& pixels, bool progressive,
                             int restartRows);

// Rewrites the width and height in a PNG's header (keeping its checksum valid) or in a JPEG's
// frame header.
bool setPngSize(const std::string& path, std::uint32_t width, std::uint32_t height);
bool setJpegSize(const std::string& path, std::uint16_t width, std::uint16_t height);

// An RGBA PNG whose header promises width x height pixels but whose data holds only the first
// `rows` rows (all zero): a few hundred bytes on disk, a great deal of memory if believed.
bool writeShortPngFile(const std::string& path, std::uint32_t width, std::uint32_t height,
                       int rows);

// Makes `folder` the working directory until destroyed, for code that opens "data/..." names.
class ScopedWorkingDirectory {
  public:
    explicit ScopedWorkingDirectory(const std::string& folder);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

  private:
    std::string previous;
};

}  // namespace quorvane::test
