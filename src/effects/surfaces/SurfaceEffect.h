#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "effects/surfaces/SurfaceCatalogue.h"
#include "image/Texture.h"
#include "timeline/Effect.h"
#include "timeline/SettingsWord.h"

namespace quorvane {

// The picture of each texture slot (null: the slot stays empty).
extern const char* const surfaceTextureFiles[16];

// The surfaces in catalogue order; 8..15 name no surface.
enum class SurfaceShape : std::uint8_t {
    NoisyBlobs = 0,
    RingCluster = 1,
    QuaternionJulia = 2,
    CubeBlobs = 3,
    SpinningCubeBlobs = 4,
    CarvedCube = 5,
    PowerSurface = 6,
    BoxCluster = 7,
};

// Texture slots by their pictures; 0, 9 and 15 stay empty.
enum class SurfaceTexture : std::uint8_t {
    None = 0,
    Simple1 = 1,
    Obr2 = 2,
    AlphaBar3 = 3,
    Stars4 = 4,
    Fractal5 = 5,
    Simple6 = 6,
    EnvMap7 = 7,
    Obr8 = 8,
    Circles1 = 10,
    Ktex = 11,
    Concentric5 = 12,
    Circles2 = 13,
    Distorted = 14,
};

// A type 7 row's settings word: six 4-bit fields from bit 20 down; bits 24-31 unused.
// Texture-coordinate generation modes are those of applyTexGenMode.
struct SurfaceSettings {
    SurfaceShape surfaceIndex = SurfaceShape::NoisyBlobs;
    std::uint8_t cameraPath = 0;
    SurfaceTexture texture0 = SurfaceTexture::None;
    std::uint8_t texGen0 = 0;
    SurfaceTexture texture1 = SurfaceTexture::None;
    std::uint8_t texGen1 = 0;

    static constexpr SurfaceSettings unpack(std::uint32_t word) {
        return {static_cast<SurfaceShape>(nibbleAt(word, 20)),   nibbleAt(word, 16),
                static_cast<SurfaceTexture>(nibbleAt(word, 12)), nibbleAt(word, 8),
                static_cast<SurfaceTexture>(nibbleAt(word, 4)),  nibbleAt(word, 0)};
    }
    constexpr std::uint32_t pack() const {
        const auto field = [](auto value, int shift) {
            return (static_cast<std::uint32_t>(value) & 0xFu) << shift;
        };
        return field(surfaceIndex, 20) | field(cameraPath, 16) | field(texture0, 12) |
               field(texGen0, 8) | field(texture1, 4) | field(texGen1, 0);
    }
};

// Effect type 7: one implicit surface per row, lit, through a camera path, with two texture
// units whose coordinates OpenGL generates, as its SurfaceSettings say.
class SurfaceEffect final : public Effect {
  public:
    // Loads the pictures (needs a current context). The noise tables and the workspace are
    // shared with other users and must outlive the effect.
    SurfaceEffect(int argument, const NoiseTables& noise, SurfaceWorkspace& workspace);
    // Waits for any pass still cast ahead for its surfaces.
    ~SurfaceEffect() override;
    void render(const EffectState& state) override;
    // Casts the row's surface for its phase and camera at that state on the workspace's
    // ahead thread (the current viewport is taken as the one it will draw in).
    void workAhead(const EffectState& state) override;
    void dropWorkAhead() override;
    // Puts a slot's texture on unit 0 or 1 with generation `mode`; an empty slot leaves the
    // unit untouched.
    void bindTextureUnit(int unit, int slot, int mode);

    SurfaceCatalogue surfaces;
    std::array<std::unique_ptr<Texture>, 16> textures;
    float phase = 0.0f;

  private:
    SurfaceWorkspace& workspace;
};

}  // namespace quorvane
