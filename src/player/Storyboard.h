#pragma once

// The seek bar's previews: a small frame of the piece every storyboardStep seconds, drawn at
// build time exactly as a run from 0 at 60 frames a second shows it (tools/assets/storyboard),
// in one picture of cells, row by row from the top left.

#include "cli/Limits.h"

namespace quorvane {

inline constexpr const char* storyboardPath = "data/storyboard.jpg";
// A cell is the band's shape, 2:1.
inline constexpr int storyboardCellWidth = 160;
inline constexpr int storyboardCellHeight = 80;
inline constexpr double storyboardStep = 2.0;
// 0, 2, ... 140 s: every step up to the piece's end.
inline constexpr int storyboardCells = static_cast<int>(cli::pieceEndTime / storyboardStep) + 1;
// 12 cells a row fill 1920 of the picture's 2048 columns; like every picture of the piece its
// sides are powers of two.
inline constexpr int storyboardColumns = 12;
inline constexpr int storyboardWidth = 2048;
inline constexpr int storyboardHeight = 512;
static_assert(storyboardColumns * storyboardCellWidth <= storyboardWidth);
static_assert((storyboardCells + storyboardColumns - 1) / storyboardColumns *
                  storyboardCellHeight <=
              storyboardHeight);

// The cell nearest to `t`, and the moment it shows.
constexpr int storyboardCell(double t) {
    const int cell = static_cast<int>(t / storyboardStep + 0.5);
    return cell < 0 ? 0 : cell >= storyboardCells ? storyboardCells - 1 : cell;
}
constexpr double storyboardTime(int cell) { return cell * storyboardStep; }

}  // namespace quorvane
