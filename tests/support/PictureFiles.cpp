/*
 * Encodes pictures from raw samples with libpng and libjpeg, and can patch a finished file so that
 * its header gives another size than its data. The writers compare the sample count with the
 * dimensions before opening the file, so a mismatch leaves the disk untouched. The JPEG writers
 * share one encoding routine and differ in scan script, entropy coding and restart markers. The
 * size patchers reread the file from disk, so it has to be written first.
 */
#include "support/PictureFiles.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

namespace quorvane::test {

namespace {

// Samples per pixel as the caller supplies them: a palette pixel is a single index, and whatever
// is not listed counts as four channels.
int channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

}  // namespace

bool writePngFile(const std::string& path, int width, int height, int colorType, int bitDepth,
                  const std::vector<int>& samples, bool interlaced, bool transparency) {
    const int channels = channelsOf(colorType);
    if (samples.size() != static_cast<std::size_t>(width * height * channels)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Packed rows: samples of less than 8 bits share bytes, 16-bit samples are big-endian.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * channels * bitDepth + 7) / 8;
    // Rows start at zero because samples below 8 bits are ORed into their bytes.
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * channels; ++i) {
            const int value = samples[static_cast<std::size_t>(y * width * channels + i)];
            if (bitDepth == 16) {
                rows[y][2 * i] = static_cast<png_byte>(value >> 8);
                rows[y][2 * i + 1] = static_cast<png_byte>(value & 0xff);
            } else if (bitDepth == 8) {
                rows[y][i] = static_cast<png_byte>(value);
            } else {
                // The leftmost sample takes the highest bits. At 2 bits, sample 5 starts at bit
                // 10, so it goes into byte 1 shifted left by 8 - 2 - 2 = 4.
                const int bit = i * bitDepth;
                rows[y][bit / 8] |= static_cast<png_byte>(value << (8 - bitDepth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // libpng reports an error by jumping back to setjmp, which then returns nonzero and skips the
    // block. Volatile keeps the flag's value defined after such a jump.
    volatile bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, bitDepth, colorType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_color> palette;
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            const int count = 1 << bitDepth;
            for (int i = 0; i < count; ++i) {
                // Red rises and green falls with the index, so entries differ. With 2 bits there
                // are 4 entries, and entry 1 is (85, 170, 7).
                const auto level = static_cast<png_byte>(i * 255 / (count - 1));
                palette.push_back({level, static_cast<png_byte>(255 - level), 7});
            }
            png_set_PLTE(png, info, palette.data(), count);
        }
        std::vector<png_byte> alpha;
        png_color_16 key{};
        if (transparency && colorType == PNG_COLOR_TYPE_PALETTE) {
            // One alpha per palette entry, wrapping at 256: entry 1 gets 37, entry 7 gets 259 -
            // 256 = 3.
            for (int i = 0; i < (1 << bitDepth); ++i)
                alpha.push_back(static_cast<png_byte>(i * 37));
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        } else if (transparency) {
            // Without a palette, tRNS holds a single colour to be shown as transparent instead of
            // a table of alphas.
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
        png_write_info(png, info);
        // Takes all rows at once, so libpng can make the Adam7 passes itself when interlacing is
        // on.
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    std::fclose(file);
    return ok;
}

namespace {

// A non-empty scan list replaces the script that the progressive flag sets up. The default libjpeg
// error handler ends the process on a fatal error, so false means a wrong pixel count or a failed
// open or close.
bool writeJpeg(const std::string& path, int width, int height, int channels,
               const std::vector<std::uint8_t>& pixels, bool progressive,
               const std::vector<jpeg_scan_info>& scans, bool arithmetic = false,
               int restartRows = 0) {
    if (pixels.size() != static_cast<std::size_t>(width * height * channels)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on the input colour space, so that is set before; quality, progression
    // and the other settings come after, or they would be reset.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = restartRows;
    if (!scans.empty()) {
        // libjpeg keeps this pointer rather than a copy, so the scans must live until compression
        // finishes.
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The libjpeg interface wants a non-const row though it only reads it. The write call
        // advances next_scanline, which ends the loop.
        auto* row =
            const_cast<JSAMPROW>(pixels.data() + static_cast<std::size_t>(cinfo.next_scanline) *
                                                     static_cast<std::size_t>(width * channels));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

}  // namespace

bool writeJpegFile(const std::string& path, int width, int height, int channels,
                   const std::vector<std::uint8_t>& pixels, bool progressive) {
    return writeJpeg(path, width, height, channels, pixels, progressive, {});
}

bool writeArithmeticJpegFile(const std::string& path, int width, int height, int channels,
                             const std::vector<std::uint8_t>& pixels, bool progressive,
                             int restartRows) {
    return writeJpeg(path, width, height, channels, pixels, progressive, {}, true, restartRows);
}

// Gives every AC coefficient of each component its own scans, making 190 * (refinements + 1) in
// total: 570 for 2 refinements. The progressive flag can stay false because libjpeg recognises a
// progressive script by its coefficient ranges.
bool writeManyScanJpegFile(const std::string& path, int width, int height,
                           const std::vector<std::uint8_t>& pixels, int refinements) {
    // Each scan: component count, components, first and last coefficient, previous and
    // current successive-approximation bit.
    std::vector<jpeg_scan_info> scans;
    // The DC scan covers all three components and holds back the lowest bits; each following scan
    // adds one. With 2 refinements the bit pairs run (0, 2), (2, 1), (1, 0).
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, refinements});
    for (int al = refinements - 1; al >= 0; --al)
        scans.push_back({3, {0, 1, 2, 0}, 0, 0, al + 1, al});
    // A progressive AC scan may hold only one component, hence the loop over c.
    for (int c = 0; c < 3; ++c) {
        for (int k = 1; k < 64; ++k) {
            scans.push_back({1, {c, 0, 0, 0}, k, k, 0, refinements});
            for (int al = refinements - 1; al >= 0; --al)
                scans.push_back({1, {c, 0, 0, 0}, k, k, al + 1, al});
        }
    }
    return writeJpeg(path, width, height, 3, pixels, false, scans);
}

bool setPngSize(const std::string& path, std::uint32_t width, std::uint32_t height) {
    auto bytes = readFile(path);
    // signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), ..., CRC after 13 bytes
    if (bytes.size() < 33) return false;
    // PNG integers are big-endian: a width of 258 is stored as 0, 0, 1, 2.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk type and its 13 data bytes, 17 from offset 12, but not the
    // length. Readers would reject the header if it still had the old value.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return writeFile(path, bytes);
}

bool setJpegSize(const std::string& path, std::uint16_t width, std::uint16_t height) {
    auto bytes = readFile(path);
    // The search starts after the two-byte start marker, and its bound keeps the last width byte,
    // i + 8, inside the file. Arithmetic-coded frames use other markers, so they are not matched
    // and the file stays as it was.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        // start of frame, baseline or progressive: length (2), precision (1), height, width
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<std::uint8_t>(height & 0xff);
            bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<std::uint8_t>(width & 0xff);
            return writeFile(path, bytes);
        }
    }
    return false;
}

// Encodes only `rows` rows, then declares `height` in the header. The width is the same in both
// steps, so the rows that exist keep their proper length.
bool writeShortPngFile(const std::string& path, std::uint32_t width, std::uint32_t height,
                       int rows) {
    const int w = static_cast<int>(width);
    return writePngFile(path, w, rows, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                        std::vector<int>(static_cast<std::size_t>(w) * rows * 4, 0)) &&
           setPngSize(path, width, height);
}

// The old folder is saved before the change, which affects the whole process. A failed change
// throws, and the destructor then does not run.
ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& folder)
    : previous(std::filesystem::current_path().string()) {
    std::filesystem::current_path(folder);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ignored;
    // The error_code overload keeps a failed return from throwing out of the destructor.
    std::filesystem::current_path(previous, ignored);
}

}  // namespace quorvane::test
