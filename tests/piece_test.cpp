#include <gtest/gtest.h>

#include <vector>

#include "effects/simple/OrbitTrailsEffect.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "math/Random.h"
#include "piece/DemoScript.h"
#include "piece/PieceResources.h"
#include "support/GlTestContext.h"

using namespace quorvane;
using quorvane::test::GlTestContext;
using quorvane::test::Rgb;

TEST(PieceResources, HoldWhatTheEffectsShare) {
    GlTestContext gl(32, 32);
    ASSERT_TRUE(gl.ok()) << gl.error();
    const PieceResources shared;
    ASSERT_NE(shared.particleTexture, nullptr);
    EXPECT_EQ(shared.particleTexture->desc.width, 256);
    ASSERT_EQ(shared.trailPoints.size(),
              static_cast<std::size_t>(OrbitTrailsEffect::trailPointCapacity));
    for (const Vec3& p : shared.trailPoints) ASSERT_EQ(p.length(), 0.0f);
    EXPECT_EQ(shared.noiseTables.noiseGradients, buildNoiseTables().noiseGradients);
}

TEST(Piece, InitSequencerHandsTheSharedResourcesToTheSequencer) {
    GlTestContext gl(64, 48, true);
    ASSERT_TRUE(gl.ok()) << gl.error();
    Sequencer sequencer;
    initSequencer(sequencer);
    EXPECT_NE(dynamic_cast<const PieceResources*>(sequencer.getSharedResources()), nullptr);
    EXPECT_EQ(sequencer.getRowCount(), demoScriptRowCount);
    sequencer.teardown();
    EXPECT_EQ(sequencer.getSharedResources(), nullptr);
}

// Two sequencers built, run and torn down one after the other in one process draw the same
// frames: nothing of the first (a loaded flag, a used noise generator) leaks into the second.
TEST(Piece, SecondSequencerInOneProcessDrawsTheSameFrames) {
    GlTestContext gl(160, 120, true);
    ASSERT_TRUE(gl.ok()) << gl.error();
    // Particle streaks (several frames in a row), a particle scene with a surface, the mesh
    // with orbit trails, two surfaces at once, the picture and the credits.
    std::vector<double> times;
    for (int k = 0; k < 4; ++k) times.push_back(6.0 + k / 60.0);
    for (double t : {32.5, 32.5 + 1 / 60.0, 62.5, 87.0, 19.0, 135.0}) times.push_back(t);

    std::vector<Rgb> frames[2];
    for (auto& run : frames) {
        // The shared generator is the process's; a run starts from its first state.
        sharedRandom().setState(1);
        testing::internal::CaptureStderr();
        Sequencer sequencer;
        initSequencer(sequencer);
        (void)testing::internal::GetCapturedStderr();
        for (double t : times) {
            drawFrame(sequencer, t);
            gl.grab();
            for (int y = 0; y < gl.height(); ++y) {
                for (int x = 0; x < gl.width(); ++x) run.push_back(gl.pixel(x, y));
            }
        }
        sequencer.teardown();
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    EXPECT_TRUE(frames[0] == frames[1]);
    // Every frame shows something, but the first: a streak row's first render draws nothing.
    const std::size_t frameSize = static_cast<std::size_t>(gl.width() * gl.height());
    for (std::size_t f = 1; f < times.size(); ++f) {
        int lit = 0;
        for (std::size_t i = f * frameSize; i < (f + 1) * frameSize; ++i) {
            const Rgb& p = frames[1][i];
            if (p.r + p.g + p.b > 0) ++lit;
        }
        EXPECT_GT(lit, 100) << "at " << times[f];
    }
}
