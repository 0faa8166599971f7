/*
 * Clears the caller's buffer to opaque black, then paints one capsule per band, brightest along
 * its middle line and fading to black at the rim.
 */
#include "effects/particle/ParticleSheet.h"

#include <algorithm>

namespace quorvane {

namespace {
// 1/7 as a float: distances are measured in units of seven texels.
constexpr float oneSeventh = 0.14285715f;
}  // namespace

void fillParticleSheet(std::uint8_t* rgba) {
    for (int i = 0; i < particleSheetBytes; i += 4) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
        rgba[i + 3] = 255;
    }
    for (int band = 0; band < 16; ++band) {
        const int lastColumn = std::min(14 + 28 * band, particleSheetSize - 1);
        // From band 9 on this lies past column 255 (28 * 9 + 7 = 259), so those capsules reach the
        // sheet's edge at full width, with no right cap.
        const int rightCap = 28 * band + 7;
        for (int j = -7; j <= 7; ++j) {
            const int row = 16 * band + 7 + j;
            const float dv = static_cast<float>(j) * oneSeventh;
            for (int i = 0; i <= lastColumn; ++i) {
                float c = 0.0f;
                if (i <= 7) {
                    c = static_cast<float>(i - 7) * oneSeventh;
                } else if (i >= rightCap) {
                    c = static_cast<float>(i - rightCap) * oneSeventh;
                }
                float e = 1.0f - (c * c + dv * dv);
                // Must precede the squaring: at a corner c and dv are both about 1 in size, so e
                // is about -1 and would square to full brightness.
                if (e < 0.0f) e = 0.0f;
                const auto g = static_cast<std::uint8_t>(static_cast<int>(255.0f * (e * e)));
                std::uint8_t* texel = rgba + (row * particleSheetSize + i) * 4;
                texel[0] = texel[1] = texel[2] = g;
            }
        }
    }
}

}  // namespace quorvane
