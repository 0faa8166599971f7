/*
 * Encodes rows of 8-bit pixels into a PNG file through libpng, with its own output callbacks in
 * place of libpng's stdio ones. A PngSink on writePng's stack carries the open file to the
 * callbacks and the errno of a failed write back. Errors inside libpng jump to the setjmp in
 * writePng, which frees the libpng structs, closes the file and returns false.
 */
#include "image/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quorvane {

namespace {

// libpng's own handlers print to stderr; the caller reports the failure in its own line.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// The file and why a write to it failed, so the failure names its cause (a full disk, say).
struct PngSink {
    std::FILE* file = nullptr;
    volatile int error = 0;  // errno of the first failed write (set before the longjmp)
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, sink->file) == length) return;
    // EIO stands in when the failed call set no errno, because zero in the sink means no write
    // failed.
    sink->error = errno != 0 ? errno : EIO;
    // Doesn't return: it reaches quietError, which drops this text and jumps back into writePng.
    png_error(png, "write");
}

void flushBytes(png_structp png) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fflush(sink->file) == 0) return;
    sink->error = errno != 0 ? errno : EIO;
    png_error(png, "write");
}

}  // namespace

bool writePng(const std::string& path, const std::uint8_t* pixels, int width, int height,
              int channels, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    volatile int colorType = 0;
    switch (channels) {
        case 1:
            colorType = PNG_COLOR_TYPE_GRAY;
            break;
        case 3:
            colorType = PNG_COLOR_TYPE_RGB;
            break;
        case 4:
            colorType = PNG_COLOR_TYPE_RGB_ALPHA;
            break;
        default:
            // Refused before the open, since "wb" would empty a file already at the path.
            return fail("unsupported channel count");
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(std::strerror(errno));
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null png leaves info null too, so one test covers both allocations.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return fail("out of memory");
    }
    // longjmp runs no destructors, so the rows and the sink are built before setjmp and destroyed
    // by an ordinary return.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    PngSink sink{file};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        // A zero sink error means libpng itself refused, for example a width of 0 in the header.
        return fail(sink.error != 0 ? std::strerror(sink.error) : "write error");
    }
    // Clears a stale code that a later write failure could otherwise report as its cause.
    errno = 0;
    png_set_write_fn(png, &sink, writeBytes, flushBytes);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Bytes per row without padding: width 5 with 3 channels gives 15, so row 2 starts at byte 30.
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y) {
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(pixels + stride * static_cast<std::size_t>(y));
    }
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what stdio still buffers, so a full disk may show only here.
    if (std::fclose(file) != 0) return fail(std::strerror(errno));
    return true;
}

}  // namespace quorvane
