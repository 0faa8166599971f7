// The streak styles hand OpenGL the same vertices, texture coordinates and colours whether a
// particle is worked out in a group of four (SIMD lanes) or on its own, to the bit: the
// pictures could hide a difference below a colour step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "effects/particle/ParticleSceneEffect.h"
#include "gl/GlApi.h"
#include "support/GlTestContext.h"
#include "timeline/TimeGrid.h"

using namespace quorvane;
using quorvane::test::GlTestContext;

namespace {

// Particles that stay where the test puts them.
class PlacedSystem final : public ParticleSystem {
  public:
    explicit PlacedSystem(int particleCount) : ParticleSystem(particleCount) {}
    void update(float, float, std::int32_t, std::int32_t) override {}
    void seed() override {}
};

// What the last draw gave OpenGL, one vertex after another: s, t, x, y, z and, coloured, r, g, b.
std::vector<float> sentVertices(int quads, bool coloured) {
    void* texture = nullptr;
    void* position = nullptr;
    void* colour = nullptr;
    GLint stride = 0;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &texture);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &position);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
    if (coloured) glGetPointerv(GL_COLOR_ARRAY_POINTER, &colour);
    std::vector<float> out;
    for (int k = 0; k < 4 * quads; ++k) {
        const auto* st =
            reinterpret_cast<const float*>(static_cast<const char*>(texture) + k * stride);
        const auto* xyz =
            reinterpret_cast<const float*>(static_cast<const char*>(position) + k * stride);
        out.insert(out.end(), {st[0], st[1], xyz[0], xyz[1], xyz[2]});
        if (coloured) {
            const float* rgb = static_cast<const float*>(colour) + 3 * k;
            out.insert(out.end(), {rgb[0], rgb[1], rgb[2]});
        }
    }
    return out;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // memcmp may not be handed an empty vector's null data.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

// Eight particles (two groups of four) against eight scenes of one, through render: the front
// camera, two frames between the same two grid points (a quarter and three quarters of the way),
// so the particles are drawn on the way or, for a jump, where the nearer state has them. Cases:
// ordinary motion, motion cut to an eighth near the camera, none, a jump, a jump beyond the far
// plane, not a number, and two more ordinary ones.
TEST(ParticleStreaks, FourAtATimeSendsWhatOneAtATimeSends) {
    GlTestContext context(200, 100);
    QUORVANE_REQUIRE_GL(context);
    const float nan = std::nanf("");
    struct Case {
        Vec3 before, after;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.05f, 0.02f, 0.0f}},     {{-0.1f, 0.1f, 2.2f}, {0.25f, 0.0f, 2.2f}},
        {{0.3f, 0.3f, -0.5f}, {0.3f, 0.3f, -0.5f}},     {{0.2f, 0.2f, 0.0f}, {0.2f, -0.6f, 0.5f}},
        {{0.1f, -0.3f, 0.0f}, {0.1f, -0.3f, -200.0f}},  {{-0.2f, -0.2f, 0.0f}, {nan, 0.0f, 0.0f}},
        {{0.4f, -0.1f, -1.0f}, {0.35f, -0.12f, -0.5f}}, {{-0.4f, 0.2f, 1.0f}, {-0.3f, 0.3f, 1.2f}},
    };
    // Two frames of `e`, its particles cases[first ...]; what each frame sent.
    const auto play = [&](ParticleSceneEffect& e, std::size_t first, DrawMode mode) {
        const auto place = [&](bool after) {
            for (std::size_t i = 0; i < e.system->particles.size(); ++i) {
                const Case& c = cases[first + i];
                e.system->particles[i].position = after ? c.after : c.before;
            }
        };
        EffectState s;
        s.settings = ParticleSceneSettings{SceneCameraPath::Front, mode, {90, 60, 30}}.pack();
        place(false);
        e.step(s, 0);
        place(true);
        std::vector<float> sent[2];
        for (int frame = 0; frame < 2; ++frame) {
            s.frameCount = frame;
            s.time = gridTime(0) + (frame == 0 ? 0.25 : 0.75) * gridTime(1);
            e.render(s);
            sent[frame] = sentVertices(e.drawnQuads, mode == DrawMode::GradedStreaks);
        }
        return std::vector<std::vector<float>>{sent[0], sent[1]};
    };
    for (const DrawMode mode : {DrawMode::Streaks, DrawMode::GradedStreaks}) {
        SCOPED_TRACE(mode == DrawMode::GradedStreaks ? "graded" : "plain");
        ParticleSceneEffect together(std::make_unique<PlacedSystem>(8), 26, nullptr);
        const auto sentTogether = play(together, 0, mode);

        std::vector<std::vector<float>> sentAlone(2);
        int quads = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            ParticleSceneEffect alone(std::make_unique<PlacedSystem>(1), 26, nullptr);
            const auto sent = play(alone, i, mode);
            for (int frame = 0; frame < 2; ++frame) {
                sentAlone[frame].insert(sentAlone[frame].end(), sent[frame].begin(),
                                        sent[frame].end());
            }
            quads += alone.drawnQuads;
            const Vec4& a = together.previousScreen()[i];
            const Vec4& b = alone.previousScreen()[0];
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "particle " << i;
        }
        EXPECT_EQ(together.drawnQuads, quads);
        // Most cases draw; the jump beyond the far plane and the NaN do not.
        EXPECT_EQ(quads, 6);
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_TRUE(sameBits(sentTogether[frame], sentAlone[frame])) << "frame " << frame;
        }
    }
}
