// The seek bar's previews: each cell of the generated storyboard is the frame the capture
// draws at its moment (as a run from 0 at 60 fps shows it), up to the JPEG's loss.
#include "player/Storyboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "image/Image.h"
#include "support/Process.h"
#include "support/TempFolder.h"

namespace quorvane {
namespace {

// Mean absolute difference per channel between the cell and the frame.
double cellDifference(const Image& sheet, int cell, const Image& frame) {
    const int left = cell % storyboardColumns * storyboardCellWidth;
    const int top = cell / storyboardColumns * storyboardCellHeight;
    const int frameBytes = frame.pixelType == Rgba ? 4 : 3;
    double sum = 0.0;
    for (int y = 0; y < storyboardCellHeight; ++y) {
        for (int x = 0; x < storyboardCellWidth; ++x) {
            const std::uint8_t* a =
                &sheet.pixels[(static_cast<std::size_t>(top + y) * sheet.width + left + x) * 3];
            const std::uint8_t* b =
                &frame.pixels[(static_cast<std::size_t>(y) * frame.width + x) * frameBytes];
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a[c]) - int(b[c]));
        }
    }
    return sum / (storyboardCellWidth * storyboardCellHeight * 3.0);
}

TEST(Storyboard, EachCellIsTheFrameOfItsMoment) {
    const std::string dir = test::buildDir();
    Image sheet((dir + "/" + storyboardPath).c_str());
    ASSERT_EQ(sheet.pixelType, Rgb) << sheet.error;
    ASSERT_EQ(sheet.width, storyboardWidth);
    ASSERT_EQ(sheet.height, storyboardHeight);
    test::TempFolder temp("storyboard");
    ASSERT_TRUE(temp.ok());
    // A particle scene, a mesh flight with trails, a surface. The JPEG costs a few levels
    // (most in the particles' fine grain); another moment costs ten times more.
    for (const int cell : {5, 31, 48}) {
        const double t = storyboardTime(cell);
        const std::string png = temp.file("at.png");
        const auto run = test::runProcess(
            {dir + "/quorvane-capture", "--at", std::to_string(t), "--size", "160x80", "-o", png},
            {}, 120, dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Image frame(png.c_str());
        ASSERT_EQ(frame.width, storyboardCellWidth) << frame.error;
        const double own = cellDifference(sheet, cell, frame);
        EXPECT_LT(own, 6.0) << "cell " << cell << " at " << t << " s";
        // The neighbour shows another moment: the comparison can tell them apart.
        EXPECT_GT(cellDifference(sheet, cell - 1, frame), 20.0) << "cell " << cell;
    }
    EXPECT_EQ(storyboardCell(63.0), 32);
    EXPECT_EQ(storyboardCell(-1.0), 0);
    EXPECT_EQ(storyboardCell(141.7), storyboardCells - 1);
}

}  // namespace
}  // namespace quorvane
