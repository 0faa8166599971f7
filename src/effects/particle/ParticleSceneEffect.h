#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/particle/ParticleSystem.h"
#include "image/Texture.h"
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

// Effect type 1: one particle simulation drawn additively through a moving wide-angle camera,
// then advanced by the time since the row's previous frame. The row's settings word picks
// the camera path (bits 28-31), the drawing style (24-27) and the colour (0x00RRGGBB).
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

  private:
    // One vertex of a particle quad; z is 0 for the screen-space styles.
    struct QuadVertex {
        float s, t;
        float x, y, z;
    };

    void allocateBuffers();
    void drawStreaksWith(const EffectState& state, bool graded);
    // Common set-up: additive blending, with or without the sprite sheet.
    void beginStyle(bool textured);
    void sendQuads(bool textured, bool coloured);
    void endStyle();

    // Vertex arrays sized at construction (four vertices per particle): no allocation
    // per frame.
    std::vector<QuadVertex> vertices;
    std::vector<float> colors;
};

}  // namespace quorvane
