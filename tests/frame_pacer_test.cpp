// The frame pacer: where the display does not pace the swaps, frames wait for their turn at
// the refresh rate; where it does, they never wait.

#include <gtest/gtest.h>

#include "app/FramePacer.h"

using namespace quorvane;

namespace {

// Draws frames as soon as the pacer lets them begin, each taking `drawTime`, for `span`
// seconds; the number of frames begun.
int framesIn(FramePacer& pacer, double span, double drawTime) {
    double now = 0.0;
    int frames = 0;
    while (true) {
        now += pacer.delayBefore(now);
        if (now >= span) return frames;
        pacer.frameBegun(now);
        ++frames;
        now += drawTime;
        pacer.frameShown(now);
    }
}

}  // namespace

TEST(FramePacerTest, FramesPerSecondStayAtOrUnderTheRefreshRate) {
    const struct {
        double refresh;
        double drawTime;
        int most;  // frames in 10 s
        int least;
    } cases[] = {
        {60.0, 0.001, 601, 599},  // quick frames wait for their turn
        {144.0, 0.001, 1441, 1439},
        {0.0, 0.001, 601, 599},   // no rate given: 60 Hz
        {60.0, 0.030, 334, 333},  // slow frames are not made up for with a burst
    };
    for (const auto& c : cases) {
        FramePacer pacer;
        pacer.start(c.refresh, false);
        const int frames = framesIn(pacer, 10.0, c.drawTime);
        EXPECT_LE(frames, c.most) << c.refresh << " Hz, " << c.drawTime << " s a frame";
        EXPECT_GE(frames, c.least) << c.refresh << " Hz, " << c.drawTime << " s a frame";
    }
}

TEST(FramePacerTest, SwapsThatWaitAreLeftToTheDisplay) {
    FramePacer pacer;
    pacer.start(60.0, true);
    double now = 0.0;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(pacer.delayBefore(now), 0.0);
        pacer.frameBegun(now);
        now += 1.0 / 60.0;  // the swap waited for the refresh
        pacer.frameShown(now);
    }
    EXPECT_TRUE(pacer.displayPaces());
}

TEST(FramePacerTest, SwapsThatDoNotWaitDespiteTheIntervalArePacedAfterAWhile) {
    FramePacer pacer;
    pacer.start(60.0, true);
    // A driver that takes the interval and returns at once anyway.
    const int frames = framesIn(pacer, 10.0, 0.0005);
    EXPECT_FALSE(pacer.displayPaces());
    // The first 30 quick swaps, then the refresh rate.
    EXPECT_LE(frames, 601 + 30);
}
