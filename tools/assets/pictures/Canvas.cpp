/*
 * Turns float pictures into 8-bit JPEG or PNG files, and blurs them in place. Both writers go
 * through toBytes, so values outside 0..1 survive all processing and are cut off only on output.
 * The blur runs as two one-dimensional passes, each spread over threads by parallelRows, whose
 * callers must write to separate samples for each index. File errors come back as false plus an
 * optional message.
 */
#include "Canvas.h"

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>

#include "image/PngWriter.h"

namespace quorvane::pictures {

// Samples are clamped as they would be when written, so highlights above 1 don't inflate the mean.
// One RGBA pixel (0.5, 1.5, 0, 1) gives (0.5 + 1 + 0) / 3 = 0.5.
double Canvas::meanLevel() const {
    const int colour = channels == 4 ? 3 : channels;
    double sum = 0.0;
    for (std::size_t i = 0; i < data.size(); i += std::size_t(channels)) {
        for (int c = 0; c < colour; ++c) sum += std::clamp(data[i + std::size_t(c)], 0.0f, 1.0f);
    }
    return sum / (double(width) * height * colour);
}

std::vector<std::uint8_t> toBytes(const Canvas& canvas) {
    std::vector<std::uint8_t> bytes(canvas.data.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        float v = std::clamp(canvas.data[i], 0.0f, 1.0f);
        // Rounds to nearest, halves upwards: 0.5 becomes 127.5 and then 128.
        bytes[i] = std::uint8_t(std::lround(v * 255.0f));
    }
    return bytes;
}

namespace {

// `manager` must stay the first member: jpegErrorExit casts libjpeg's pointer to it back to the
// whole struct.
struct JpegErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's default handler exits the process, and a replacement must not return, so this jumps
// back to writeJpeg.
void jpegErrorExit(j_common_ptr info) {
    auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    std::longjmp(trap->jump, 1);
}

}  // namespace

bool writeJpeg(const std::string& path, const Canvas& canvas, int quality, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    if (canvas.channels != 1 && canvas.channels != 3) return fail("unsupported channel count");
    const std::vector<std::uint8_t> bytes = toBytes(canvas);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(std::strerror(errno));

    jpeg_compress_struct info;
    JpegErrorTrap trap;
    // jpeg_std_error fills in every handler, so the override has to follow it.
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jpegErrorExit;
    // Returns 0 when first reached and 1 after a libjpeg error. It is set before
    // jpeg_create_compress, because that call can already fail.
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        return fail("write error");
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(canvas.width);
    info.image_height = JDIMENSION(canvas.height);
    info.input_components = canvas.channels;
    info.in_color_space = canvas.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on the colour space set above and overwrite the other settings, so
    // quality, coding and sampling come after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    info.dct_method = JDCT_ISLOW;
    // Full-resolution colour: the textures are small and sharp.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(canvas.width) * std::size_t(canvas.channels);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes a non-const row but only reads it; it also advances next_scanline, which
        // ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(bytes.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The last buffered bytes are written here, so a full disk may only show now.
    if (std::fclose(file) != 0) return fail("write error");
    return true;
}

bool writePngCanvas(const std::string& path, const Canvas& canvas, std::string* error) {
    const std::vector<std::uint8_t> bytes = toBytes(canvas);
    return writePng(path, bytes.data(), canvas.width, canvas.height, canvas.channels, error);
}

void parallelRows(int rows, const std::function<void(int)>& body) {
    // hardware_concurrency may return 0, which becomes 1; 16 cores give 4.
    const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::atomic<int> nextRow{0};
    auto worker = [&] {
        // The atomic increment hands each row to exactly one thread, and slow rows don't hold up
        // the others.
        for (int row = nextRow++; row < rows; row = nextRow++) body(row);
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < cores; ++i) helpers.emplace_back(worker);
    // The calling thread works too, so only cores - 1 helpers are started. They must be joined
    // before returning, since they use this frame's counter and body.
    worker();
    for (auto& t : helpers) t.join();
}

namespace {

// Cuts the bell at three sigma: sigma 3 gives radius 9 and 19 weights. Dividing by the sum keeps
// flat areas at their brightness. Sigma must be above 0.
std::vector<float> gaussianKernel(float sigma) {
    const int radius = std::max(1, int(std::ceil(sigma * 3.0f)));
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
        float w = std::exp(-0.5f * float(i * i) / (sigma * sigma));
        kernel[std::size_t(i + radius)] = w;
        sum += w;
    }
    for (float& w : kernel) w /= sum;
    return kernel;
}

// One pass along a line of `count` samples spaced `step` floats apart.
void blurLine(float* line, int count, int step, int channels, const std::vector<float>& kernel,
              bool wrap, std::vector<float>& scratch) {
    const int radius = int(kernel.size() / 2);
    // Results collect in scratch, since writing in place would feed blurred samples into later
    // ones.
    scratch.assign(std::size_t(count) * channels, 0.0f);
    for (int i = 0; i < count; ++i) {
        for (int k = -radius; k <= radius; ++k) {
            int j = i + k;
            if (wrap) {
                // The remainder of a negative number is negative, so count is added: j = -2 with
                // count 5 gives -2 + 5 = 3.
                j = ((j % count) + count) % count;
            } else {
                // Without wrapping, the edge sample is repeated outwards.
                j = std::clamp(j, 0, count - 1);
            }
            const float w = kernel[std::size_t(k + radius)];
            const float* src = line + std::size_t(j) * step;
            for (int c = 0; c < channels; ++c) scratch[std::size_t(i) * channels + c] += w * src[c];
        }
    }
    for (int i = 0; i < count; ++i) {
        float* dst = line + std::size_t(i) * step;
        for (int c = 0; c < channels; ++c) dst[c] = scratch[std::size_t(i) * channels + c];
    }
}

}  // namespace

void gaussianBlur(Canvas& canvas, float sigmaX, float sigmaY, bool wrap) {
    const int ch = canvas.channels;
    if (sigmaX > 0.0f) {
        const auto kernel = gaussianKernel(sigmaX);
        parallelRows(canvas.height, [&](int y) {
            std::vector<float> scratch;
            blurLine(canvas.at(0, y), canvas.width, ch, ch, kernel, wrap, scratch);
        });
    }
    if (sigmaY > 0.0f) {
        const auto kernel = gaussianKernel(sigmaY);
        // Here the "rows" are columns: neighbouring samples lie a full picture row apart, and no
        // two columns share a float.
        parallelRows(canvas.width, [&](int x) {
            std::vector<float> scratch;
            blurLine(canvas.at(x, 0), canvas.height, canvas.width * ch, ch, kernel, wrap, scratch);
        });
    }
}

}  // namespace quorvane::pictures
