/*
 * Shrinks a frame by a whole factor, averaging light instead of encoded bytes. Each colour byte
 * becomes linear light through a table, is summed over its block, and is turned back by a search
 * among the midpoints of neighbouring table values. The tables are built on first use and only
 * read afterwards.
 */
#include "Supersample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane::capture {

namespace {

double toLinear(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

struct Tables {
    std::array<float, 256> linear;
    // Half-way between the linear values of neighbouring bytes: a linear value below
    // limits[b] and at least limits[b - 1] is nearest to byte b.
    std::array<float, 255> limits;
    Tables() {
        for (int b = 0; b < 256; ++b) linear[b] = static_cast<float>(toLinear(b / 255.0));
        for (int b = 0; b < 255; ++b) limits[b] = 0.5f * (linear[b] + linear[b + 1]);
    }
    // Counts the limits at or below v: none gives byte 0, all 255 give byte 255. Each linear[b]
    // lies between its own two limits, so it encodes back to b.
    std::uint8_t encode(float v) const {
        return static_cast<std::uint8_t>(std::upper_bound(limits.begin(), limits.end(), v) -
                                         limits.begin());
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

void downsampleLinear(const BgraFrame& big, int factor, std::vector<std::uint8_t>& small) {
    const Tables& t = tables();
    // Integer division drops left-over columns and rows: a width of 101 at factor 2 gives 50.
    const int w = big.width / factor, h = big.height / factor;
    small.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const std::size_t bigStride = static_cast<std::size_t>(big.width) * 4;
    const float share = 1.0f / static_cast<float>(factor * factor);
    // One output row of sums, cleared for each row; three channels, since alpha is set to 255 and
    // not averaged.
    std::vector<float> sums(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int dy = 0; dy < factor; ++dy) {
            const std::uint8_t* row =
                big.pixels + bigStride * static_cast<std::size_t>(y * factor + dy);
            for (int x = 0; x < w; ++x) {
                float* sum = sums.data() + 3 * static_cast<std::size_t>(x);
                const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x * factor);
                for (int dx = 0; dx < factor; ++dx, p += 4) {
                    sum[0] += t.linear[p[0]];
                    sum[1] += t.linear[p[1]];
                    sum[2] += t.linear[p[2]];
                }
            }
        }
        std::uint8_t* out = small.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, out += 4) {
            const float* sum = sums.data() + 3 * static_cast<std::size_t>(x);
            out[0] = t.encode(sum[0] * share);
            out[1] = t.encode(sum[1] * share);
            out[2] = t.encode(sum[2] * share);
            out[3] = 255;
        }
    }
}

}  // namespace quorvane::capture
