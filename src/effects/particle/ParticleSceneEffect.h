#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/particle/ParticleSystem.h"
#include "image/Texture.h"
#include "math/Mat4.h"
#include "math/Vec4.h"
#include "timeline/Effect.h"
#include "timeline/SettingsWord.h"

namespace quorvane {

enum class DrawMode : int { Sprites = 0, Streaks = 1, GradedStreaks = 2, Bars = 3 };

enum class SceneCameraPath : int { Orbit = 0, Front = 1, Inside = 2, InsideTilted = 3 };

// A type 1 row's settings word: camera path in bits 28-31, drawing style in 24-27 (values
// without a name draw as Orbit and Sprites but keep their bits), colour in 0-23.
struct ParticleSceneSettings {
    SceneCameraPath cameraPath = SceneCameraPath::Orbit;
    DrawMode drawMode = DrawMode::Sprites;
    PackedColor color;

    static constexpr ParticleSceneSettings unpack(std::uint32_t word) {
        return {static_cast<SceneCameraPath>(nibbleAt(word, 28)),
                static_cast<DrawMode>(nibbleAt(word, 24)), PackedColor::unpack(word)};
    }
    constexpr std::uint32_t pack() const {
        return (static_cast<std::uint32_t>(cameraPath) & 0xFu) << 28 |
               (static_cast<std::uint32_t>(drawMode) & 0xFu) << 24 | color.pack();
    }
};

// Effect type 1: one particle simulation drawn additively through a moving wide-angle camera.
// The simulation steps on the sequencer's 1/60 s grid (by the time since the row's previous
// grid point); a frame between two grid points draws the particles interpolated between the
// two states. The row's settings word picks the camera path (bits 28-31), the drawing style
// (24-27) and the colour (0x00RRGGBB).
class ParticleSceneEffect final : public Effect {
  public:
    // argument & 0xFF picks the system (1 dipole, 2 stream, 3 Duffing, 4 narrow stream,
    // anything else quadrupole); argument >> 8 is the number of warm-up steps run now.
    // `particleTexture` is the shared sprite sheet (not owned; null draws the textured styles
    // plain).
    ParticleSceneEffect(int argument, Texture* particleTexture);
    // A scene around a given system (for tools and tests); no warm-up.
    ParticleSceneEffect(std::unique_ptr<ParticleSystem> system, int timeScale,
                        Texture* particleTexture);
    ~ParticleSceneEffect() override = default;

    void render(const EffectState& state) override;
    bool simulates() const override { return true; }
    // One grid step: system.update(time, (time - previousTime) x timeScale).
    void step(const EffectState& state, std::int64_t gridPoint) override;
    std::shared_ptr<const SimulationSnapshot> saveSimulation() const override;
    void restoreSimulation(const SimulationSnapshot& snapshot) override;
    void holdSimulation() override;
    void restoreHeldSimulation() override;
    // Sets up the frame's camera and keeps the screen positions the streaks of the next frame
    // start from; draws nothing.
    void skip(const EffectState& state) override;

    // The four styles. Each draws every particle of `system` with the current matrices.
    void drawSprites(const EffectState& state);
    void drawStreaks(const EffectState& state);
    void drawGradedStreaks(const EffectState& state);
    void drawBars(const EffectState& state);

    static SceneCameraPath cameraPathOf(std::uint32_t settings);
    static DrawMode drawModeOf(std::uint32_t settings);

    // The screen buffer of the previous frame (the streak styles read it and write the other).
    std::vector<Vec4>& previousScreen() { return screenBuffers[flip ? 1 : 0]; }
    std::vector<Vec4>& nextScreen() { return screenBuffers[flip ? 0 : 1]; }

    Texture* particleTexture = nullptr;
    std::unique_ptr<ParticleSystem> system;
    std::vector<Vec4> screenBuffers[2];
    bool flip = false;
    std::uint8_t color[3] = {0, 0, 0};
    DrawMode drawMode = DrawMode::Sprites;
    std::int32_t timeScale = 26;
    // Quads sent by the last draw (a particle left out is not counted).
    std::int32_t drawnQuads = 0;
    // The grid point of the last step (-1 before the first) and the positions before it.
    std::int64_t lastStep = -1;
    std::vector<Vec3> positionsBeforeStep;
    // What holdSimulation kept.
    std::vector<Particle> heldParticles;
    std::vector<Vec3> heldPositionsBeforeStep;
    std::int64_t heldLastStep = -1;

    // Where particle i is drawn in the current frame.
    Vec3 drawnPosition(std::int32_t i) const {
        const Vec3& p = system->particles[static_cast<std::size_t>(i)].position;
        if (!between) return p;
        const Vec3& a = positionsBeforeStep[static_cast<std::size_t>(i)];
        const Vec3 d = p - a;
        // A particle that jumped (respawned, or wrapped round a stream) is not drawn on the
        // way: it is where the nearer state has it.
        if (d.x * d.x + d.y * d.y + d.z * d.z > jumpSquared) return fraction < 0.5f ? a : p;
        return a + d * fraction;
    }

  private:
    // One vertex of a particle quad; z is 0 for the screen-space styles.
    struct QuadVertex {
        float s, t;
        float x, y, z;
    };

    // Farther than this in one grid step is a jump, not a motion.
    static constexpr float jumpSquared = 0.25f;

    void allocateBuffers();
    // Camera and projection of the frame (steps 1 to 4 of a render), style and colour.
    void setUpFrame(const EffectState& state);
    // Whether the frame at t lies between the state before the last step and the state after
    // it, and how far along.
    void placeBetweenSteps(double t);
    // The work of one frame of a streak style (in ParticleStyles.cpp).
    class StreakFrame;

    void drawStreaksWith(const EffectState& state, bool graded);
    // drawnPosition of every particle, projected by clip (what the streaks of the next frame
    // start from).
    void projectDrawnPositions(const Mat4& clip, Vec4* out) const;
    // Common set-up: additive blending, with or without the sprite sheet.
    void beginStyle(bool textured);
    void sendQuads(bool textured, bool coloured);
    void endStyle();

    // Vertex arrays sized at construction (four vertices per particle): no allocation
    // per frame.
    std::vector<QuadVertex> vertices;
    std::vector<float> colors;
    // Set by placeBetweenSteps: off when the frame is on or past the last grid point.
    bool between = false;
    float fraction = 0.0f;
};

}  // namespace quorvane
