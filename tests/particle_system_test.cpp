/*
 * Checks seeding, stepping and respawning of the particle systems, along with the cosine lanes,
 * the particle texture sheet and the projection to the screen. The systems draw from one shared
 * random generator, so the number and order of draws is part of the behaviour under test. Tests
 * that predict drawn values rewind that generator or replay its state in a separate Random, then
 * compare both the particles and the final generator state. An update call takes the time, a step
 * size and an inclusive range of particle indices. The sheet, cosine and projection tests use no
 * random numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "effects/particle/ParticleProjection.h"
#include "effects/particle/ParticleSheet.h"
#include "effects/particle/ParticleSystem.h"
#include "math/CosLanes.h"
#include "math/Random.h"

using namespace quorvane;

namespace {

// Number of draws between two generator states (up to a limit).
int drawsBetween(std::uint32_t from, std::uint32_t to) {
    // Replays a private generator from the first state until it reaches the second, so the shared
    // one is not disturbed. The comparison comes before the draw, so equal states give 0. A result
    // of -1 means the second state was not met within the limit.
    Random r;
    r.setState(from);
    for (int n = 0; n < 100000; ++n) {
        if (r.getState() == to) return n;
        r.next();
    }
    return -1;
}

class ParticleSystemTest : public ::testing::Test {
  protected:
    // Each fixture test starts from state 1 because constructing a system advances the shared
    // generator. Without the reset, results would depend on which tests ran earlier in the
    // process.
    void SetUp() override { sharedRandom().setState(1); }
};

}  // namespace

TEST_F(ParticleSystemTest, GeneratorGivesTheRuntimeSequenceFromStateOne) {
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected) EXPECT_EQ(sharedRandom().next(), e);
}

TEST_F(ParticleSystemTest, RingSeedPutsParticlesAtRestOnTheAnnulus) {
    // The vector is filled inside a lambda because unique_ptr cannot be copied out of a braced
    // initializer list, and this way the result can still be const.
    const std::vector<std::unique_ptr<ParticleSystem>> systems = [] {
        std::vector<std::unique_ptr<ParticleSystem>> v;
        v.push_back(std::make_unique<DipoleSystem>());
        v.push_back(std::make_unique<QuadrupoleSystem>());
        v.push_back(std::make_unique<DuffingSystem>());
        return v;
    }();
    for (const auto& s : systems) {
        ASSERT_EQ(s->count, 20000);
        // Both start outside the permitted range on the opposite side, so the first particle
        // replaces them.
        float minZ = 10.0f, maxZ = -10.0f;
        for (const Particle& p : s->particles) {
            const float r2 = p.position.x * p.position.x + p.position.y * p.position.y;
            // These are squared radii: 0.6 to 1.0 means a distance of about 0.775 to 1 from the z
            // axis.
            ASSERT_GE(r2, 0.6f);
            ASSERT_LE(r2, 1.0f);
            ASSERT_GE(p.position.z, -2.0f);
            ASSERT_LE(p.position.z, 2.0f);
            ASSERT_EQ(p.aux.x, 0.0f);
            ASSERT_EQ(p.aux.y, 0.0f);
            ASSERT_EQ(p.aux.z, 0.0f);
            minZ = std::min(minZ, p.position.z);
            maxZ = std::max(maxZ, p.position.z);
        }
        // z is spread over the whole range, not bunched.
        EXPECT_LT(minZ, -1.99f);
        // If z is uniform over a width of 4, about 50 of the 20000 particles fall within 0.01 of
        // each end, so missing these bounds by chance is very unlikely.
        EXPECT_GT(maxZ, 1.99f);
    }
}

TEST_F(ParticleSystemTest, RingSeedDrawsThePairThenZForTheFirstParticle) {
    // From state 1 the first pair (41, 18467) lies inside the inner radius and is drawn again;
    // the first accepted pair and z come from the draws that follow.
    Random r;
    r.setState(1);
    float x, y;
    int used = 0;
    // The pair 41, 18467 maps to about (-0.9975, 0.1272), whose squared length 1.011 exceeds 1.
    // The next pair 6334, 26500 maps to about (-0.6134, 0.6175) with squared length 0.758 and is
    // accepted. z then comes from 19169 and is about 0.340, so five draws are used in total.
    do {
        x = static_cast<float>(r.next()) * 2.0f * 3.0518509e-05f - 1.0f;
        y = static_cast<float>(r.next()) * 2.0f * 3.0518509e-05f - 1.0f;
        used += 2;
    } while (!(x * x + y * y >= 0.6f && x * x + y * y <= 1.0f));
    const float z = static_cast<float>(r.next()) * 4.0f * 3.0518509e-05f - 2.0f;
    // Makes sure the redraw path really ran. If the first pair were accepted, the test would not
    // cover rejection.
    EXPECT_GT(used, 2);
    DipoleSystem one(1);
    EXPECT_FLOAT_EQ(one.particles[0].position.x, x);
    EXPECT_FLOAT_EQ(one.particles[0].position.y, y);
    EXPECT_FLOAT_EQ(one.particles[0].position.z, z);
    // Equal states show that the constructor made the same number of draws as the replay, with
    // none before, between or after them.
    EXPECT_EQ(sharedRandom().getState(), r.getState());
}

TEST_F(ParticleSystemTest, DiscSeedsStayInsideTheirRadiusWithPhasesInRange) {
    struct Case {
        std::unique_ptr<ParticleSystem> system;
        int count;
        float radiusSquared;
        float phaseRange;
    };
    Case cases[] = {{std::make_unique<StreamSystem>(), 10000, 0.5f, 3.0f},
                    {std::make_unique<NarrowStreamSystem>(), 5000, 0.3f, 2.0f}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.system->count, c.count);
        float maxR2 = 0.0f, maxPhase = 0.0f;
        for (const Particle& p : c.system->particles) {
            const float r2 = p.position.x * p.position.x + p.position.y * p.position.y;
            ASSERT_LE(r2, c.radiusSquared);
            ASSERT_GE(p.aux.z, 0.0f);
            ASSERT_LE(p.aux.z, c.phaseRange);
            // Before any update the position equals aux, which keeps the seed point. Its z
            // component is the phase that later positions are worked out from, so a stream update
            // must leave aux alone.
            ASSERT_EQ(p.position.x, p.aux.x);
            ASSERT_EQ(p.position.y, p.aux.y);
            ASSERT_EQ(p.position.z, p.aux.z);
            maxR2 = std::max(maxR2, r2);
            maxPhase = std::max(maxPhase, p.aux.z);
        }
        // The upper bounds above would also pass if every particle sat at the centre. These lower
        // bounds demand that the seeds nearly reach the rim and the end of the phase range.
        EXPECT_GT(maxR2, 0.98f * c.radiusSquared);
        EXPECT_GT(maxPhase, 0.99f * c.phaseRange);
    }
}

TEST_F(ParticleSystemTest, RespawnDrawsExactlyThreeNumbersAndDoesNotIntegrate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        bool quadrupole;
        Vec3 position;
    };
    const Case cases[] = {
        {"dipole, at the attracting pole", false, {-1.3f, 0.0f, 0.0f}},
        {"dipole, within 0.001 of the repelling pole", false, {1.3f, 0.0005f, 0.0f}},
        {"dipole, beyond radius 8", false, {0.0f, 8.5f, 0.0f}},
        {"dipole, not a number", false, {nan, 0.0f, 0.0f}},
        {"quadrupole, at the fourth pole", true, {0.0f, 0.0f, -2.0f}},
        {"quadrupole, beyond radius 4.5", true, {0.0f, 0.0f, -4.6f}},
        {"quadrupole, not a number", true, {0.0f, 0.0f, nan}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ParticleSystem> s;
        if (c.quadrupole) {
            s = std::make_unique<QuadrupoleSystem>(1);
        } else {
            s = std::make_unique<DipoleSystem>(1);
        }
        // The test overwrites the seeded state with a position that must trigger a respawn. The
        // velocity is set non-zero so that the zeros expected afterwards prove it was cleared.
        s->particles[0].position = c.position;
        s->particles[0].aux = Vec3(0.3f, -0.2f, 0.1f);
        const std::uint32_t before = sharedRandom().getState();
        Random replay;
        replay.setState(before);
        float expected[3];
        // The three draws are predicted before the update runs. A draw of 0 gives -2 and 32767
        // gives 2, so a respawn lands anywhere in a cube of side 4, without the annulus rejection
        // used for seeding.
        for (float& e : expected) e = static_cast<float>(replay.next()) * 4.0f / 32767.0f - 2.0f;

        s->update(0.0f, 1.0f, 0, 0);

        EXPECT_EQ(drawsBetween(before, sharedRandom().getState()), 3);
        const Particle& p = s->particles[0];
        // Matching the drawn point itself shows that the step ends with the respawn. Had the field
        // moved the particle in the same update, position and velocity would both differ.
        EXPECT_NEAR(p.position.x, expected[0], 1e-6f);
        EXPECT_NEAR(p.position.y, expected[1], 1e-6f);
        EXPECT_NEAR(p.position.z, expected[2], 1e-6f);
        EXPECT_EQ(p.aux.x, 0.0f);
        EXPECT_EQ(p.aux.y, 0.0f);
        EXPECT_EQ(p.aux.z, 0.0f);
    }
}

TEST_F(ParticleSystemTest, ForceStepMovesAParticleByTheFieldWithoutDrawing) {
    // At the origin of the dipole field: a.x = -5.1/1.3² - 4.5/1.3², the wall adds nothing.
    DipoleSystem s(1);
    s.particles[0].position = Vec3(0.0f, 0.0f, 0.0f);
    s.particles[0].aux = Vec3(0.0f, 0.0f, 0.0f);
    const std::uint32_t before = sharedRandom().getState();
    s.update(0.0f, 1.0f, 0, 0);
    EXPECT_EQ(sharedRandom().getState(), before);
    const float ax = -(5.1f + 4.5f) / (1.3f * 1.3f);
    const float h = 0.07f;
    // With ax about -5.680, the position moves by half of ax times h squared, about -0.01392. The
    // factor 0.8 applies only to the stored velocity, about -0.3181, so the two expectations use
    // different formulas.
    EXPECT_NEAR(s.particles[0].position.x, ax * h * 0.5f * h, 1e-6f);
    EXPECT_EQ(s.particles[0].position.y, 0.0f);
    EXPECT_NEAR(s.particles[0].aux.x, ax * 0.07f * 0.8f, 1e-5f);

    // dt = 0 leaves the position but still changes the velocity.
    const Vec3 at = s.particles[0].position;
    const Vec3 v = s.particles[0].aux;
    s.update(0.0f, 0.0f, 0, 0);
    EXPECT_EQ(s.particles[0].position.x, at.x);
    EXPECT_EQ(s.particles[0].position.y, at.y);
    EXPECT_EQ(s.particles[0].position.z, at.z);
    EXPECT_NE(s.particles[0].aux.x, v.x);
}

TEST_F(ParticleSystemTest, AllParticlesAtOnceStepAsEachOneAloneDoesBitForBit) {
    // Runs of several particles are stepped together; each must still move, and respawn in
    // index order, exactly as it does when stepped on its own. Particles about to respawn sit
    // at the start, the end and side by side.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        bool quadrupole;
        std::vector<std::pair<int, Vec3>> placed;
    };
    const Case cases[] = {
        {"dipole, as seeded", false, {}},
        {"dipole, at a pole, outside, not a number, two side by side",
         false,
         {{0, {-1.3f, 0.0f, 0.0f}},
          {5, {0.0f, 8.5f, 0.0f}},
          {6, {1.3f, 0.0005f, 0.0f}},
          {9, {nan, 0.0f, 0.0f}},
          {22, {1.3f, 0.0f, 0.0f}}}},
        {"quadrupole, as seeded", true, {}},
        {"quadrupole, at a pole, outside, four in a row",
         true,
         {{3, {0.0f, 0.0f, -2.0f}},
          {8, {0.0f, 0.0f, -4.6f}},
          {9, {2.5f, 0.0f, 0.0f}},
          {10, {0.0f, nan, 0.0f}},
          {11, {0.0f, 0.0f, 2.0f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting to state 7 inside the factory gives both systems identical seeds and leaves
        // the generator in the same state after each construction.
        auto make = [&c]() -> std::unique_ptr<ParticleSystem> {
            sharedRandom().setState(7);
            if (c.quadrupole) return std::make_unique<QuadrupoleSystem>(23);
            return std::make_unique<DipoleSystem>(23);
        };
        auto together = make();
        auto alone = make();
        for (const auto& [index, position] : c.placed) {
            together->particles[index].position = position;
            alone->particles[index].position = position;
        }
        const std::uint32_t from = sharedRandom().getState();
        for (int step = 0; step < 40; ++step) {
            together->update(0.0f, 1.0f, 0, 22);
            together->update(0.0f, 0.5f, 2, 20);  // a run that starts and ends mid-block
        }
        const std::uint32_t drawnTogether = sharedRandom().getState();
        // Rewinds to the state the joint run started from, so the single-particle run draws the
        // same numbers. Within each step it must finish the full range before the partial one and
        // go up by index, because respawns take their numbers in that order.
        sharedRandom().setState(from);
        for (int step = 0; step < 40; ++step) {
            for (int i = 0; i <= 22; ++i) alone->update(0.0f, 1.0f, i, i);
            for (int i = 2; i <= 20; ++i) alone->update(0.0f, 0.5f, i, i);
        }
        EXPECT_EQ(sharedRandom().getState(), drawnTogether);
        // Guards against an empty success: if no placed particle respawned, the equal generator
        // states above would say nothing about respawn order.
        if (!c.placed.empty()) {
            EXPECT_NE(drawnTogether, from) << "nothing respawned";
        }
        // Comparing bytes is stricter than comparing floats, since it also tells -0 from 0 and
        // accepts a NaN only if its bits agree.
        ASSERT_EQ(0, std::memcmp(together->particles.data(), alone->particles.data(),
                                 23 * sizeof(Particle)));
    }
}

TEST_F(ParticleSystemTest, ZeroStepKeepsEveryPositionOfBothForceSystems) {
    DipoleSystem dipole(500);
    QuadrupoleSystem quadrupole(500);
    // The casts give both list elements one type, which the braced range needs in order to be
    // deduced.
    for (ParticleSystem* s :
         {static_cast<ParticleSystem*>(&dipole), static_cast<ParticleSystem*>(&quadrupole)}) {
        const std::vector<Particle> before = s->particles;
        s->update(3.0f, 0.0f, 0, s->count - 1);
        int velocitiesChanged = 0;
        for (int i = 0; i < s->count; ++i) {
            ASSERT_EQ(s->particles[i].position.x, before[i].position.x);
            ASSERT_EQ(s->particles[i].position.z, before[i].position.z);
            if (s->particles[i].aux.x != before[i].aux.x) ++velocitiesChanged;
        }
        // A zero step must not be taken as a reason to skip the update: each particle's velocity
        // still has to change.
        EXPECT_EQ(velocitiesChanged, s->count);
    }
}

TEST_F(ParticleSystemTest, DuffingStepFollowsTheOscillator) {
    DuffingSystem s(1);
    s.particles[0].position = Vec3(0.5f, 0.2f, 1.5f);
    s.update(2.0f, 1.0f, 0, 0);
    const float h = 0.05f;
    EXPECT_NEAR(s.particles[0].position.x, 0.5f + h * 0.2f, 1e-6f);
    // The angle 3.0 is z times the time, 1.5 * 2, and 0.125 is the cube of x. Both x and y advance
    // from their old values: dy is about -0.4775, so y goes from 0.2 to about 0.1761, while x goes
    // to 0.51.
    const float dy = 0.75f * std::cos(3.0f) + 0.5f - 0.125f - 0.55f * 0.2f;
    EXPECT_NEAR(s.particles[0].position.y, 0.2f + h * dy, 1e-6f);
    EXPECT_EQ(s.particles[0].position.z, 1.5f);
    EXPECT_EQ(s.particles[0].aux.x, 0.0f);
}

// The page's Duffing cosines, four at a time. They are the bits of the page's own library
// (musl), checked there for every float they reduce; the desktop's library may round the
// last bit the other way, so here each lane must be within one unit in the last place of
// std::cos, and a lane the lanes leave to std::cos must be exactly its value.
TEST(CosLanesTest, EveryLaneIsTheCosineToTheLastBitButOne) {
    // Neighbouring floats of the same sign have integer patterns that differ by one, so
    // subtracting the patterns counts units in the last place.
    auto bitsOf = [](float f) {
        std::int32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    auto check = [&](const float(&x)[4]) {
        float got[4];
        cosLanes(x, got);
        for (int k = 0; k < 4; ++k) {
            const float want = std::cos(x[k]);
            // NaN has to be handled first because its bit pattern may differ between
            // implementations. Infinite inputs end up here too, as their cosine is NaN.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got[k])) << x[k];
                continue;
            }
            const float size = std::fabs(x[k]);
            const bool reduced = size > 7.0685835f && size < 4.2166e8f;
            if (reduced) {
                ASSERT_LE(std::abs(bitsOf(got[k]) - bitsOf(want)), 1) << x[k];
            } else {
                ASSERT_EQ(bitsOf(got[k]), bitsOf(want)) << x[k];
            }
        }
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each block mixes the ranges: small, at 9π/4, the piece's own, past 2^28·π/2, not finite.
    const float blocks[][4] = {
        {0.0f, -1e-5f, 3.0f, 7.0685835f},
        {7.0685840f, -7.0685840f, 100.0f, -283.4f},
        {4.2e8f, 4.3e8f, -1e30f, 12.5f},
        {inf, 200.0f, nan, -inf},
        {1.5707964f * 3.0f, 1.5707964f * 61.0f, 1.5707964f * 1e6f, -1.5707964f * 7.0f},
    };
    for (const auto& block : blocks) check(block);
    // A sweep through the reduced range: every 1009th float from 9π/4 on, both signs.
    std::uint32_t bits = 0x40e231d6u;
    while (bits < 0x4dc90fdbu) {
        float x[4];
        // Each pass fills two lanes with a magnitude and its negative, then does the same for the
        // float 1009 steps further on. Counting up the bit pattern of a positive float walks
        // through the floats in increasing order.
        for (int k = 0; k < 4; k += 2, bits += 1009) {
            std::memcpy(&x[k], &bits, sizeof bits);
            x[k + 1] = -x[k];
        }
        check(x);
    }
}

TEST_F(ParticleSystemTest, StreamPositionsDependOnTheDemoTimeAlone) {
    StreamSystem a;
    // Rewinding gives b the same seeds as a, so their z values can be compared index by index
    // below.
    sharedRandom().setState(1);
    StreamSystem b;
    NarrowStreamSystem narrow;
    // Warm-up steps at time 0 leave every particle at its phase.
    a.update(0.0f, 1.0f, 0, a.count - 1);
    for (const Particle& p : a.particles) {
        // Phases close to 3 are left out because the wrap may already have taken them back to
        // about 0.
        if (p.aux.z < 2.9999f) {
            ASSERT_EQ(p.position.z, p.aux.z);
        }
    }
    for (float t : {0.25f, 1.7f, 9.4f, 31.0f}) {
        // The step sizes 0.01 and 250 must give identical z values, which shows that the step has
        // no influence on a stream.
        a.update(t, 0.01f, 0, a.count - 1);
        b.update(t, 250.0f, 0, b.count - 1);
        narrow.update(t, 3.0f, 0, narrow.count - 1);
        for (int i = 0; i < a.count; ++i) {
            ASSERT_EQ(a.particles[i].position.z, b.particles[i].position.z);
            ASSERT_EQ(a.particles[i].position.x, a.particles[i].aux.x);
            ASSERT_GE(a.particles[i].position.z, -1e-5f);
            ASSERT_LT(a.particles[i].position.z, 3.0f + 1e-5f);
            // One unit towards -z per second, wrapped into [0, 3).
            const float expected =
                std::fmod(std::fmod(a.particles[i].aux.z - t, 3.0f) + 3.0f, 3.0f);
            const float diff = std::fabs(a.particles[i].position.z - expected);
            // Distance is measured around the loop: 2.99999 and 0.00001 differ by 2.99998 as
            // numbers but by only 0.00002 across the seam.
            ASSERT_LT(std::min(diff, std::fabs(diff - 3.0f)), 1e-4f);
        }
        for (const Particle& p : narrow.particles) {
            ASSERT_GE(p.position.z, -1e-5f);
            ASSERT_LT(p.position.z, 3.0f + 1e-5f);
        }
    }
}

TEST_F(ParticleSystemTest, UpdateWithLastBeforeFirstRunsToTheEnd) {
    DuffingSystem s(10);
    const std::vector<Particle> before = s.particles;
    // A last index of 2 below a first index of 4 means "to the end", so particles 4 to 9 move and
    // 0 to 3 stay.
    s.update(0.0f, 1.0f, 4, 2);
    for (int i = 0; i < 10; ++i) {
        if (i < 4) {
            EXPECT_EQ(s.particles[i].position.y, before[i].position.y) << i;
        } else {
            EXPECT_NE(s.particles[i].position.y, before[i].position.y) << i;
        }
    }
    // A range past the end is kept inside the array.
    s.update(0.0f, 1.0f, 8, 50);
    // Here the range starts below zero, whereas the call above runs past index 9, the last valid
    // one.
    s.update(0.0f, 1.0f, -3, 1);
}

TEST(ParticleSheetTest, BandsHoldTheSpotAndTheCapsules) {
    // The buffer starts as 7 rather than 0, so a byte that the fill leaves unwritten fails the
    // checks for black, grey or opaque pixels.
    std::vector<std::uint8_t> px(particleSheetBytes, 7);
    fillParticleSheet(px.data());
    // The sheet is 256 pixels wide with four bytes per pixel. Reading the first channel is enough
    // because the last loop checks that the other two colours equal it.
    auto g = [&](int column, int row) { return px[(row * 256 + column) * 4]; };
    EXPECT_EQ(g(7, 7), 255);
    EXPECT_EQ(g(0, 7), 0);
    EXPECT_EQ(g(7, 0), 0);
    EXPECT_EQ(g(6, 7), g(8, 7));
    EXPECT_EQ(g(7, 6), g(7, 8));
    EXPECT_GT(g(7, 6), 0);
    EXPECT_LT(g(7, 6), 255);
    // Band 1 (rows 16..31): capsule from column 0 to 42, its straight part full bright.
    EXPECT_EQ(g(20, 23), 255);
    EXPECT_GT(g(41, 23), 0);
    EXPECT_EQ(g(43, 23), 0);
    EXPECT_EQ(g(42, 23), 0);
    // Band 9 reaches the right edge.
    EXPECT_EQ(g(255, 16 * 9 + 7), 255);
    // The last row of each 16-row band is black over the full width, so the shapes of neighbouring
    // bands never touch.
    for (int row = 15; row < 256; row += 16) {
        for (int column = 0; column < 256; ++column) ASSERT_EQ(g(column, row), 0) << row;
    }
    for (int i = 0; i < particleSheetBytes; i += 4) {
        ASSERT_EQ(px[i], px[i + 1]);
        ASSERT_EQ(px[i], px[i + 2]);
        ASSERT_EQ(px[i + 3], 255);
    }
}

TEST(ParticleProjectionTest, DividesByWAndRefusesAPointInTheCameraPlane) {
    Mat4 clip;  // identity
    Vec4 s;
    EXPECT_TRUE(projectToScreen(clip, Vec3(0.5f, -0.25f, 0.75f), s));
    EXPECT_EQ(s.x, 0.5f);
    EXPECT_EQ(s.y, -0.25f);
    EXPECT_EQ(s.z, 0.75f);
    EXPECT_EQ(s.w, 1.0f);

    // W = -z_eye, as a perspective projection gives.
    Mat4 persp;
    // The matrix is column-major and starts as identity. These entries make W = -z and the depth
    // -z - 0.1, so the point at z = -2 has W = 2 and depth 1.9 / 2 = 0.95. Element 15 must be
    // cleared or W would be 1 - z.
    persp[10] = -1.0f;
    persp[11] = -1.0f;
    persp[14] = -0.1f;
    persp[15] = 0.0f;
    EXPECT_TRUE(projectToScreen(persp, Vec3(1.0f, 2.0f, -2.0f), s));
    EXPECT_FLOAT_EQ(s.x, 0.5f);
    EXPECT_FLOAT_EQ(s.y, 1.0f);
    EXPECT_FLOAT_EQ(s.z, (2.0f - 0.1f) / 2.0f);

    // W becomes 0, -1e-8 and NaN in turn. The output still holds the previous successful result,
    // so the checks also show that a refusal overwrites it with fixed values.
    for (float z : {0.0f, 1e-8f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(projectToScreen(persp, Vec3(0.3f, 0.2f, z), s));
        EXPECT_EQ(s.x, 0.0f);
        EXPECT_EQ(s.y, 0.0f);
        EXPECT_EQ(s.z, 1.0f);
        EXPECT_EQ(s.w, 1.0f);
    }
}
