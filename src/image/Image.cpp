#include "image/Image.h"

// clang-format off
#include <cstdio>   // jpeglib.h needs FILE first
#include <jpeglib.h>
#include <jerror.h>  // the message codes
// clang-format on
#include <png.h>
#include <strings.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cli/DataFile.h"

namespace quorvane {

int bytesPerPixel(int pixelType) {
    switch (pixelType) {
        case Rgba:
        case RgbaGenerated:
            return 4;
        case Rgb:
            return 3;
        case Indexed:
        case Luminance:
            return 1;
        default:
            return 0;
    }
}

namespace {

// Why a picture of width x height cannot be held, or null when it can. Checked before any
// allocation: a file's header is outside input.
const char* sizeProblem(unsigned long width, unsigned long height, char* text, std::size_t size) {
    if (width == 0 || height == 0) {
        std::snprintf(text, size, "a picture of %lu x %lu pixels has none", width, height);
        return text;
    }
    if (width > static_cast<unsigned long>(maxImageSide) ||
        height > static_cast<unsigned long>(maxImageSide)) {
        std::snprintf(text, size, "%lu x %lu pixels: a side longer than %d", width, height,
                      maxImageSide);
        return text;
    }
    if (static_cast<unsigned long long>(width) * height >
        static_cast<unsigned long long>(maxImagePixels)) {
        std::snprintf(text, size,
                      "%lu x %lu pixels, more than the %ld (4096 x 4096) a picture may have", width,
                      height, maxImagePixels);
        return text;
    }
    return nullptr;
}

void copyMessage(char* to, std::size_t size, const char* text) {
    std::snprintf(to, size, "%s", text ? text : "unknown error");
}

// Sizes `buffer` to `count` elements; false when memory runs out. Kept out of the decoders'
// frames, which libpng and libjpeg leave with longjmp.
template <typename T>
bool allocate(std::vector<T>& buffer, std::size_t count) {
    try {
        buffer.assign(count, T{});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Makes room for the first `rows` rows of `rowBytes` each in `pixels`, of `allRows` in the
// picture: the buffer grows with the rows whose data has arrived, never past the whole
// picture, so a file whose header promises more than its data holds costs only what came.
// False when memory runs out.
bool holdRows(std::vector<std::uint8_t>& pixels, std::size_t rows, std::size_t rowBytes,
              std::size_t allRows) {
    const std::size_t bytes = rows * rowBytes;
    if (bytes <= pixels.size()) return true;
    try {
        if (bytes > pixels.capacity()) {
            pixels.reserve(std::min(allRows * rowBytes, std::max(bytes, 2 * pixels.capacity())));
        }
        pixels.resize(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// "<our words> (<the decoder's message>)" into `to`.
void explain(char* to, std::size_t size, const char* words, const char* detail) {
    if (detail && *detail) {
        std::snprintf(to, size, "%s (%s)", words, detail);
    } else {
        copyMessage(to, size, words);
    }
}

// ---- PNG ----

// Everything the PNG decoder sets lives here, outside the frame that calls setjmp, so it
// stays valid when libpng jumps back.
struct PngJob {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> palette;
    int width = 0;
    int height = 0;
    int pixelType = Empty;
    char message[200] = "";
};

// libpng's messages, in our words.
const char* pngWords(const char* text) {
    if (!text) return "unreadable PNG";
    // libpng's own word for running out of bytes
    if (std::strcmp(text, "Read Error") == 0) return "the file ends before the picture does";
    if (std::strstr(text, "Not enough image data")) {
        return "picture data lost: it ends before the last row";
    }
    if (std::strstr(text, "CRC error")) return "damaged picture data: a checksum does not match";
    if (std::strstr(text, "Not a PNG file") || std::strstr(text, "ASCII conversion")) {
        return "not a PNG file";
    }
    if (std::strstr(text, "user limit") || std::strstr(text, "Invalid image width") ||
        std::strstr(text, "Invalid image height")) {
        return "picture size out of range";
    }
    if (std::strstr(text, "memory")) return "out of memory";
    if (std::strstr(text, "IDAT") || std::strstr(text, "header check") ||
        std::strstr(text, "distance") || std::strstr(text, "code") ||
        std::strstr(text, "stored block") || std::strstr(text, "block type")) {
        return "damaged picture data";
    }
    return "unreadable PNG";
}

[[noreturn]] void pngError(png_structp png, png_const_charp text) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    const char* words = pngWords(text);
    // A message that is all ours needs no library text after it.
    const bool sameText = text && std::strcmp(text, "Read Error") == 0;
    explain(job->message, sizeof job->message, words, sameText ? nullptr : text);
    png_longjmp(png, 1);
}

// Warnings only mean an ancillary chunk was skipped; the picture itself is fine.
void pngWarning(png_structp, png_const_charp) {}

bool failPng(PngJob& job, const char* why) {
    copyMessage(job.message, sizeof job.message, why);
    return false;
}

// No object with a destructor may live in this frame: libpng leaves it with longjmp.
bool decodePng(PngJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;

    png_init_io(job.png, job.file);
    png_set_user_limits(job.png, maxImageSide, maxImageSide);
    png_read_info(job.png, job.info);

    const png_uint_32 width = png_get_image_width(job.png, job.info);
    const png_uint_32 height = png_get_image_height(job.png, job.info);
    const int bitDepth = png_get_bit_depth(job.png, job.info);
    const int colorType = png_get_color_type(job.png, job.info);
    if (bitDepth != 8) return failPng(job, "not an 8-bit PNG");

    int pixelType = Empty;
    switch (colorType) {
        case PNG_COLOR_TYPE_PALETTE:
            pixelType = Indexed;
            break;
        case PNG_COLOR_TYPE_GRAY:
            pixelType = Luminance;
            break;
        case PNG_COLOR_TYPE_RGB:
            pixelType = Rgba;
            png_set_filler(job.png, 255, PNG_FILLER_AFTER);
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            pixelType = Rgba;
            break;
        default:
            return failPng(job, "unsupported PNG colour type");
    }
    const int bpp = bytesPerPixel(pixelType);
    char sizeText[160];
    if (const char* problem = sizeProblem(width, height, sizeText, sizeof sizeText)) {
        return failPng(job, problem);
    }

    // Interlaced files are de-interlaced by libpng into the same row layout.
    const int passes = png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp);
    if (png_get_rowbytes(job.png, job.info) != rowBytes) {
        return failPng(job, "unexpected PNG row layout");
    }

    if (pixelType == Indexed) {
        if (!allocate(job.palette, 256)) return failPng(job, "out of memory");
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(job.png, job.info, &entries, &count) != 0 && entries) {
            count = std::min(count, 256);
            for (int i = 0; i < count; ++i) {
                job.palette[i] = (static_cast<std::uint32_t>(entries[i].red) << 16) |
                                 (static_cast<std::uint32_t>(entries[i].green) << 8) |
                                 static_cast<std::uint32_t>(entries[i].blue);
            }
        }
    }
    // Row by row, each pass top to bottom: a row gets its memory when its first data comes.
    // libpng writes only the rows of the pass it is in; the others are handed no buffer.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if ((passes == 1 || PNG_ROW_IN_INTERLACE_PASS(y, pass)) &&
                !holdRows(job.pixels, y + 1, rowBytes, height)) {
                return failPng(job, "out of memory");
            }
            png_bytep row = (y + 1) * rowBytes <= job.pixels.size()
                                ? job.pixels.data() + y * rowBytes
                                : nullptr;
            png_read_row(job.png, row, nullptr);
        }
    }
    if (!holdRows(job.pixels, height, rowBytes, height)) return failPng(job, "out of memory");
    png_read_end(job.png, job.endInfo);

    job.width = static_cast<int>(width);
    job.height = static_cast<int>(height);
    job.pixelType = pixelType;
    return true;
}

// ---- JPEG ----

// A scan count far beyond any real encoder's; a file with more is hostile and would only
// burn time.
constexpr int maxJpegScans = 1000;

struct JpegJob {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    std::FILE* file = nullptr;
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    char message[JMSG_LENGTH_MAX + 100] = "";
    char warning[JMSG_LENGTH_MAX] = "";  // the first recoverable warning
    // While the header is read: stray bytes there lie between segments, outside the picture
    // data.
    bool inHeader = false;
};

// libjpeg's messages, in our words.
const char* jpegWords(int code) {
    switch (code) {
        case JERR_INPUT_EMPTY:
            return "an empty file";
        case JERR_NO_SOI:
            return "not a JPEG file";
        case JWRN_JPEG_EOF:
            return "picture data lost: the file ends before the picture does";
        case JWRN_HIT_MARKER:
            return "picture data lost: a scan ends early";
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
            return "damaged picture data: a code that stands for nothing";
        case JWRN_EXTRANEOUS_DATA:
            return "damaged picture data: bytes the picture's codes do not use";
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
            return "damaged picture data: restart markers out of order";
        case JWRN_BOGUS_PROGRESSION:
            return "damaged picture data: scans that contradict each other";
        case JERR_NO_BACKING_STORE:
            return "needs more memory to decode than a picture may take";
        case JERR_OUT_OF_MEMORY:
            return "out of memory";
        case JERR_IMAGE_TOO_BIG:
        case JERR_EMPTY_IMAGE:
            return "picture size out of range";
        default:
            return "unreadable JPEG";
    }
}

// libjpeg's default handler would end the process; return to decodeJpeg instead.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    auto* job = static_cast<JpegJob*>(cinfo->client_data);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    explain(job->message, sizeof job->message, jpegWords(cinfo->err->msg_code), text);
    std::longjmp(job->jump, 1);
}

// Warnings that leave every pixel intact: header fields of a revision or kind the decoder does
// not know, and bytes between the header's segments. Decoders everywhere show such pictures.
// Bytes left over once the picture data has begun are another matter: the codes before them
// were read wrongly, or the picture would have used them.
bool harmlessJpegWarning(int code, bool inHeader) {
    return (code == JWRN_EXTRANEOUS_DATA && inHeader) || code == JWRN_JFIF_MAJOR ||
           code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
}

// Any other warning means libjpeg patched over damaged or missing picture data; such a file
// is refused rather than shown with grey blocks. Trace messages (level >= 0) are ignored.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* job = static_cast<JpegJob*>(cinfo->client_data);
    if (!harmlessJpegWarning(cinfo->err->msg_code, job->inHeader)) jpegErrorExit(cinfo);
    if (job->warning[0] == '\0') (*cinfo->err->format_message)(cinfo, job->warning);
}

void jpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > maxJpegScans) {
        auto* job = static_cast<JpegJob*>(cinfo->client_data);
        copyMessage(job->message, sizeof job->message, "too many JPEG scans");
        std::longjmp(job->jump, 1);
    }
}

bool failJpeg(JpegJob& job, const char* why) {
    copyMessage(job.message, sizeof job.message, why);
    return false;
}

// No object with a destructor may live in this frame: errors leave it with longjmp.
bool decodeJpeg(JpegJob& job) {
    if (setjmp(job.jump)) return false;

    jpeg_create_decompress(&job.cinfo);
    job.cinfo.mem->max_memory_to_use = maxJpegDecoderBytes;
    job.cinfo.progress = &job.progress;
    jpeg_stdio_src(&job.cinfo, job.file);
    job.inHeader = true;
    jpeg_read_header(&job.cinfo, TRUE);
    job.inHeader = false;
    if (job.cinfo.num_components != 1 && job.cinfo.num_components != 3) {
        return failJpeg(job, "unsupported JPEG colour layout");
    }
    char sizeText[160];
    if (const char* problem =
            sizeProblem(job.cinfo.image_width, job.cinfo.image_height, sizeText, sizeof sizeText)) {
        return failJpeg(job, problem);
    }

    job.cinfo.out_color_space = JCS_RGB;  // grey files are expanded to three equal channels
    jpeg_start_decompress(&job.cinfo);
    if (job.cinfo.output_components != 3 || job.cinfo.output_width != job.cinfo.image_width ||
        job.cinfo.output_height != job.cinfo.image_height) {
        return failJpeg(job, "unexpected JPEG output layout");
    }
    const std::size_t rowBytes = static_cast<std::size_t>(job.cinfo.output_width) * 3;
    const std::size_t rows = job.cinfo.output_height;
    while (job.cinfo.output_scanline < job.cinfo.output_height) {
        // A row gets its memory as its data comes: a damaged file is refused at the first
        // row its data fails.
        const std::size_t y = job.cinfo.output_scanline;
        if (!holdRows(job.pixels, y + 1, rowBytes, rows)) return failJpeg(job, "out of memory");
        JSAMPROW row = job.pixels.data() + y * rowBytes;
        if (jpeg_read_scanlines(&job.cinfo, &row, 1) != 1) {
            return failJpeg(job, "picture data lost: it ends before the last row");
        }
    }
    jpeg_finish_decompress(&job.cinfo);
    job.width = static_cast<int>(job.cinfo.output_width);
    job.height = static_cast<int>(job.cinfo.output_height);
    return true;
}

}  // namespace

Image::Image(const char* path) { load(path); }

void Image::clear() {
    palette = {};
    pixels = {};
    height = 0;
    width = 0;
    pixelType = Empty;
}

bool Image::load(const char* path) {
    clear();
    error.clear();
    warning.clear();
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    if (!dot) {
        error = "no file name extension";
        return false;
    }
    const char* extension = dot + 1;
    if (strcasecmp(extension, "png") == 0) return loadPng(path);
    if (strcasecmp(extension, "jpg") == 0) return loadJpeg(path);
    error = "not a .png or .jpg file";
    return false;
}

bool Image::loadPng(const char* path) {
    clear();
    error.clear();
    warning.clear();
    PngJob job;
    std::uint64_t size = 0;
    job.file = cli::openDataStream(path, size, error);
    if (!job.file) return false;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);
    if (job.png) {
        job.info = png_create_info_struct(job.png);
        job.endInfo = png_create_info_struct(job.png);
    }
    bool ok = false;
    if (!job.png || !job.info || !job.endInfo) {
        copyMessage(job.message, sizeof job.message, "out of memory");
    } else {
        ok = decodePng(job);
    }
    png_destroy_read_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr,
                            job.endInfo ? &job.endInfo : nullptr);
    std::fclose(job.file);
    if (!ok) {
        error = job.message;
        return false;
    }
    palette = std::move(job.palette);
    pixels = std::move(job.pixels);
    height = job.height;
    width = job.width;
    pixelType = job.pixelType;
    return true;
}

bool Image::loadJpeg(const char* path) {
    clear();
    error.clear();
    warning.clear();
    // Heap-held: the decompressor's record is large and must outlive the jump.
    std::unique_ptr<JpegJob> job(new (std::nothrow) JpegJob);
    if (!job) {
        error = "out of memory";
        return false;
    }
    std::uint64_t size = 0;
    job->file = cli::openDataStream(path, size, error);
    if (!job->file) return false;
    job->cinfo.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = jpegErrorExit;
    job->errors.emit_message = jpegEmitMessage;
    job->progress.progress_monitor = jpegProgress;
    job->cinfo.client_data = job.get();
    const bool ok = decodeJpeg(*job);
    jpeg_destroy_decompress(&job->cinfo);
    std::fclose(job->file);
    if (ok) {
        pixels = std::move(job->pixels);
        height = job->height;
        width = job->width;
        pixelType = Rgb;
        warning = job->warning;
    } else {
        error = job->message;
    }
    return ok;
}

void Image::flipVertically() {
    const int bpp = bytesPerPixel(pixelType);
    if (bpp == 0 || pixels.empty() || width <= 0 || height <= 0) return;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp);
    for (int i = 0; i < height / 2; ++i) {
        std::uint8_t* top = pixels.data() + static_cast<std::size_t>(i) * rowBytes;
        std::uint8_t* bottom = pixels.data() + static_cast<std::size_t>(height - 1 - i) * rowBytes;
        std::swap_ranges(top, top + rowBytes, bottom);
    }
}

}  // namespace quorvane
