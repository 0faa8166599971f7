#include "YuvConverter.h"

#include <cmath>
#include <cstring>

namespace quorvane::capture {

namespace {

// BT.709: Kr = 0.2126, Kb = 0.0722. Limited range scales Y' by 219/255 and the colour
// differences by 224/255. Coefficients are 16.16 fixed point; the colour-difference rows sum to
// exactly zero so every grey has Cb = Cr = 128.
constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
constexpr double yScale = 219.0 / 255.0, cScale = 224.0 / 255.0;
constexpr int fixed(double v) { return static_cast<int>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

constexpr int yR = fixed(kr * yScale), yG = fixed(kg * yScale), yB = fixed(kb * yScale);
constexpr int cbR = fixed(-kr * cScale / (2.0 * (1.0 - kb)));
constexpr int cbG = fixed(-kg * cScale / (2.0 * (1.0 - kb)));
constexpr int cbB = -(cbR + cbG);
constexpr int crG = fixed(-kg * cScale / (2.0 * (1.0 - kr)));
constexpr int crB = fixed(-kb * cScale / (2.0 * (1.0 - kr)));
constexpr int crR = -(crG + crB);

constexpr int half = 1 << 15;

inline std::uint8_t luma(const std::uint8_t* p) {
    return static_cast<std::uint8_t>((yR * p[2] + yG * p[1] + yB * p[0] + (16 << 16) + half) >> 16);
}

// The colour differences of 1 2 1 weights across three columns of two rows (weights summing
// to 8): the sums carry three more bits, removed with the 16.16 shift.
inline void chroma(const std::uint8_t* topLeft, const std::uint8_t* top,
                   const std::uint8_t* topRight, const std::uint8_t* bottomLeft,
                   const std::uint8_t* bottom, const std::uint8_t* bottomRight, std::uint8_t* cb,
                   std::uint8_t* cr) {
    auto sum = [&](int c) {
        return topLeft[c] + 2 * top[c] + topRight[c] + bottomLeft[c] + 2 * bottom[c] +
               bottomRight[c];
    };
    const int r = sum(2), g = sum(1), bl = sum(0);
    *cb =
        static_cast<std::uint8_t>((cbR * r + cbG * g + cbB * bl + (128 << 19) + (half << 3)) >> 19);
    *cr =
        static_cast<std::uint8_t>((crR * r + crG * g + crB * bl + (128 << 19) + (half << 3)) >> 19);
}

// The row loops are plain enough for the compiler to vectorise; where the processor has wider
// vectors than the build assumes, a copy built for them is chosen when the program loads.
// Not under ThreadSanitizer: the loader runs the choosing function before TSan's runtime is
// set up, and the program dies before main.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVANE_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUORVANE_THREAD_SANITIZER 1
#endif
#if defined(__x86_64__) && defined(__has_attribute) && !defined(QUORVANE_THREAD_SANITIZER)
#if __has_attribute(target_clones)
#define QUORVANE_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef QUORVANE_WIDE_VECTORS
#define QUORVANE_WIDE_VECTORS
#endif

QUORVANE_WIDE_VECTORS
void lumaRow(const std::uint8_t* bgra, std::uint8_t* y, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) y[i] = luma(bgra + 4 * i);
}

// One chroma sample per two columns of two rows, sited on the even column (MPEG-2 style):
// that column at full weight and its neighbours at half, vertically between the rows. The
// first sample has no left neighbour and takes its own column again; samples 1 .. pairs-1
// all have both neighbours.
QUORVANE_WIDE_VECTORS
void chromaRow(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* cb,
               std::uint8_t* cr, std::size_t pairs) {
    if (pairs == 0) return;
    chroma(top, top, top + 4, bottom, bottom, bottom + 4, cb, cr);
    for (std::size_t i = 1; i < pairs; ++i) {
        const std::size_t x = 8 * i;
        chroma(top + x - 4, top + x, top + x + 4, bottom + x - 4, bottom + x, bottom + x + 4,
               cb + i, cr + i);
    }
}

}  // namespace

std::size_t yuv420Size(int width, int height) {
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    return w * h + 2 * cw * ch;
}

void bgraToYuv420Bt709(const BgraFrame& frame, int width, int height,
                       std::vector<std::uint8_t>& yuv) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t cw = (w + 1) / 2, ch = (static_cast<std::size_t>(height) + 1) / 2;
    yuv.resize(yuv420Size(width, height));
    std::uint8_t* yPlane = yuv.data();
    std::uint8_t* cbPlane = yPlane + w * static_cast<std::size_t>(height);
    std::uint8_t* crPlane = cbPlane + cw * ch;
    const std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
    // Row y from the top is row (frame.height - 1 - y) of the bottom-up frame.
    auto sourceRow = [&](int y) {
        return frame.pixels + stride * static_cast<std::size_t>(frame.height - 1 - y);
    };
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* top = sourceRow(y);
        // An odd last row pairs with itself.
        const bool pair = y + 1 < height;
        const std::uint8_t* bottom = pair ? sourceRow(y + 1) : top;
        std::uint8_t* yTop = yPlane + w * static_cast<std::size_t>(y);
        std::uint8_t* cb = cbPlane + cw * static_cast<std::size_t>(y / 2);
        std::uint8_t* cr = crPlane + cw * static_cast<std::size_t>(y / 2);
        lumaRow(top, yTop, w);
        if (pair) lumaRow(bottom, yTop + w, w);
        chromaRow(top, bottom, cb, cr, w / 2);
        // An odd last column has no right neighbour and takes its own column again.
        if (w % 2 != 0) {
            const std::size_t x = 4 * (w - 1);
            const std::size_t left = w > 1 ? x - 4 : x;
            chroma(top + left, top + x, top + x, bottom + left, bottom + x, bottom + x, cb + w / 2,
                   cr + w / 2);
        }
    }
}

void bgraToRgbTopDown(const BgraFrame& frame, std::vector<std::uint8_t>& rgb) {
    const std::size_t w = static_cast<std::size_t>(frame.width);
    rgb.resize(w * 3 * static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* in =
            frame.pixels + w * 4 * static_cast<std::size_t>(frame.height - 1 - y);
        std::uint8_t* out = rgb.data() + w * 3 * static_cast<std::size_t>(y);
        for (std::size_t x = 0; x < w; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}

}  // namespace quorvane::capture
