#pragma once

#include <cstdint>
#include <vector>

#include "timeline/Effect.h"
#include "timeline/SettingsWord.h"

namespace quorvane {

struct GridPoint {
    float x;
    float y;
    float value;
    std::int32_t inside;  // 1 when value >= 0
};

// The blob's field at (x, y, z) for animation angle a: a sphere of radius 0.5 travelling along
// a figure-eight joined with a cylinder of radius 0.2 around the z axis. Inside where >= 0.
float contourField(float x, float y, float z, float a);

// Marching squares for one cell whose corners go round the cell (0: (i, j), 1: (i+1, j),
// 2: (i+1, j+1), 3: (i, j+1)). Writes up to two segments (x0, y0, x1, y1 each) to `out` and
// returns how many.
int cellSegments(const GridPoint corners[4], float out[8]);

// A type 4 row's argument: grid points along x (bits 16-23), along y (8-15) and the number of
// slices (0-7).
struct ContourSlicesGrid {
    std::uint8_t columns = 0;
    std::uint8_t rows = 0;
    std::uint8_t slices = 0;

    static constexpr ContourSlicesGrid unpack(std::uint32_t word) {
        return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                static_cast<std::uint8_t>(word)};
    }
    constexpr int pack() const { return (columns << 16) | (rows << 8) | slices; }
};

// A type 4 row's settings word: the line colour, and the camera in bits 24-31 (0 above the
// blob, 1 beside it, any other the identity view).
struct ContourSlicesSettings {
    PackedColor lineColor;
    std::uint8_t camera = 0;

    static constexpr ContourSlicesSettings unpack(std::uint32_t word) {
        return {PackedColor::unpack(word), topByte(word)};
    }
    constexpr std::uint32_t pack() const { return lineColor.pack() | std::uint32_t{camera} << 24; }
};

// A moving blob drawn as a stack of horizontal contour slices on a ContourSlicesGrid; a grid
// of fewer than two points in any direction is refused and the effect draws nothing. value:
// the animation angle in radians.
class ContourSlicesEffect final : public Effect {
  public:
    explicit ContourSlicesEffect(int argument);
    void render(const EffectState& state) override;

    bool usable() const { return nx >= 2 && ny >= 2 && nz >= 2; }
    std::int32_t getNx() const { return nx; }
    std::int32_t getNy() const { return ny; }
    std::int32_t getNz() const { return nz; }
    const std::vector<GridPoint>& getGridPoints() const { return gridPoints; }
    // Height of slice k.
    float sliceZ(std::int32_t k) const;

  private:
    void drawSlice(float z);

    std::int32_t nx = 0, ny = 0, nz = 0;
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    GridPoint cellCorners[4] = {};
    std::vector<GridPoint> gridPoints;  // row i, column j at i * nx + j
    std::vector<float> segments;        // x0, y0, x1, y1 per segment; two per cell at most
    float lineColor[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace quorvane
