/*
 * Holds the piece's timeline as a constant table of rows and connects it to the effect classes.
 * Small constexpr helpers pack each effect's typed settings into one word of a TimelineEntry, and
 * static_asserts check the finished table while it compiles. At run time the direction reverses:
 * the sequencer is given factories that turn a row into an effect object. The shared resources
 * must exist and belong to the sequencer before the factories that refer to them are registered,
 * and building from the table comes last, because it needs those factories.
 */
#include "piece/DemoScript.h"

#include <array>
#include <memory>

#include "effects/mesh/MeshEffect.h"
#include "effects/particle/ParticleSceneEffect.h"
#include "effects/simple/ContourSlicesEffect.h"
#include "effects/simple/CreditsEffect.h"
#include "effects/simple/FadeEffect.h"
#include "effects/simple/OrbitTrailsEffect.h"
#include "effects/simple/PictureEffect.h"
#include "effects/simple/SlidingOverlayEffect.h"
#include "effects/surfaces/SurfaceEffect.h"
#include "piece/PieceResources.h"
#include "piece/ScriptChecks.h"

namespace quorvane {

namespace {

// Relative to the folder that holds data/. These are string literals, so the pointer a row stores
// stays valid for the whole run and can be part of a constant table.
constexpr const char* domPicture = "data/dom.jpg";
// Rows 10 to 19 play this mesh as instance 0, and rows 32 to 41 play the other as instance 1. A
// mesh effect gets its file once, from the row its instance is built from, so another file needs
// another instance number.
constexpr const char* rcube23Mesh = "data/rcube23.rad";
constexpr const char* rcube20Mesh = "data/rcube20.rad";

// When a row is active (start <= t < end), the ramp of its value and its layer.
struct Span {
    // Demo time in seconds, inclusive.
    double start;
    // Exclusive, so rows can meet without overlapping: row 2 ends and row 3 starts at 12.0, and at
    // exactly 12.0 only row 3 of the two is active.
    double end;
    // Value at start. It may be above the end value, which runs the ramp backwards: row 18 goes
    // from 1.0 to 0.7. The scale depends on the effect: fades here stay within 0 to 1, while
    // particle row 20 runs from 52.5 to 52.8.
    double from;
    double to;
    // A lower layer ends up on top because it is drawn later. At t = 20 the picture of row 6
    // (layer 10) is drawn first and the sliding overlay of row 5 (layer -1) after it.
    std::int32_t layer;
};

// The one place that depends on the member order of TimelineEntry: the return below fills it by
// position, so a change to that order is made here and not in the helpers. It is constexpr, like
// the helpers, so that the table can be a constant.
constexpr TimelineEntry row(EffectType type, std::int32_t instance, std::int32_t argument,
                            const char* fileName, std::uint32_t settings, const Span& s) {
    return {type, instance, argument, fileName, settings, s.start, s.end, s.from, s.to, s.layer};
}

// One helper per effect type; the types without settings store 0.
constexpr TimelineEntry slidingOverlay(const Span& s) {
    // Type and instance together identify an effect. With the instance fixed at 0, further rows of
    // this type would belong to the same one.
    return row(EffectType::SlidingOverlay, 0, 0, nullptr, 0, s);
}
// argument: the particle system (low byte) and its warm-up steps (above it).
constexpr TimelineEntry particleScene(std::int32_t instance, std::int32_t argument,
                                      const ParticleSceneSettings& settings, const Span& s) {
    // Row 1 passes 16384, which is 64 * 256 + 0: system 0 with 64 warm-up steps. Arguments below
    // 256, such as the 3 of row 52, ask for no warm-up.
    return row(EffectType::ParticleScene, instance, argument, nullptr, settings.pack(), s);
}
// Fade rows share instance 0, and no two of them are active together: rows 7 and 9 meet at 27.5,
// where the first has just ended.
constexpr TimelineEntry fade(const Span& s) { return row(EffectType::Fade, 0, 0, nullptr, 0, s); }
// Camera path and field of view travel in the settings word, not in the instance, so one loaded
// mesh serves rows with different views: row 12 uses 75 and row 13 uses 91, both on instance 0.
// The compile-time check wants a field of view above 0 and below 180, and an argument of 0.
constexpr TimelineEntry mesh(std::int32_t instance, const char* file, const MeshSettings& settings,
                             const Span& s) {
    return row(EffectType::MeshFlight, instance, 0, file, settings.pack(), s);
}
// The file must be neither null nor an empty string, or the check of the table fails.
constexpr TimelineEntry picture(const char* file, const PictureSettings& settings, const Span& s) {
    return row(EffectType::Picture, 0, 0, file, settings.pack(), s);
}
// argument: the orbit recipe.
constexpr TimelineEntry orbitTrails(std::int32_t instance, std::int32_t recipe,
                                    const OrbitTrailsSettings& settings, const Span& s) {
    // The recipe is stored as it is, with nothing packed above it, and must be 0, 1 or 2 to pass
    // the check.
    return row(EffectType::OrbitTrails, instance, recipe, nullptr, settings.pack(), s);
}
// Surface rows share instance 0, even when they overlap. Rows 43 and 44 are both active from 86 to
// 88, so the same effect serves two rows in one frame and has to take shape, camera and textures
// from each row's settings word.
constexpr TimelineEntry surfaces(const SurfaceSettings& settings, const Span& s) {
    return row(EffectType::ImplicitSurfaces, 0, 0, nullptr, settings.pack(), s);
}
constexpr TimelineEntry credits(const Span& s) {
    return row(EffectType::Credits, 0, 0, nullptr, 0, s);
}

}  // namespace

// Spans are {start, end, from, to, layer}; higher layers are drawn first. A list of any other
// length than demoScriptRowCount does not compile.
constexpr std::array<TimelineEntry, demoScriptRowCount> demoScript = std::to_array<TimelineEntry>({
    fade({0.0, 6.0, 0.0, 1.0, -1}),  // 0
    particleScene(0, 16384, {SceneCameraPath::Orbit, DrawMode::Streaks, {0x3F, 0x3F, 0x3F}},
                  {0.0, 6.0, 12.3, 14.0, 0}),  // 1
    particleScene(1, 1, {SceneCameraPath::Orbit, DrawMode::GradedStreaks, {0x37, 0x14, 0x0A}},
                  {6.0, 12.0, 16.0, 21.5, 0}),  // 2
    particleScene(1, 1, {SceneCameraPath::Orbit, DrawMode::GradedStreaks, {0x21, 0x28, 0x3F}},
                  {12.0, 18.0, 35.0, 45.0, 0}),                             // 3
    fade({15.0, 18.0, 1.0, 0.0, -1}),                                       // 4
    slidingOverlay({18.0, 27.0, 0.0, 1.0, -1}),                             // 5
    picture(domPicture, {{0xFF, 0xFF, 0xFF}}, {18.0, 22.0, 0.0, 1.0, 10}),  // 6
    fade({22.0, 27.5, 0.86, 0.85, 0}),                                      // 7
    particleScene(2, 2, {SceneCameraPath::Inside, DrawMode::Streaks, {0xE2, 0x06, 0x04}},
                  {22.0, 30.0, 4.7, 10.5, 1}),                                               // 8
    fade({27.5, 30.0, 0.85, 0.1, -1}),                                                       // 9
    mesh(0, rcube23Mesh, {.pathIndex = 4, .fieldOfView = 75}, {30.0, 32.0, 0.0, 0.01, 0}),   // 10
    mesh(0, rcube23Mesh, {.pathIndex = 0, .fieldOfView = 75}, {34.0, 35.5, 0.0, 0.3, 0}),    // 11
    mesh(0, rcube23Mesh, {.pathIndex = 4, .fieldOfView = 75}, {36.0, 38.0, 0.8, 0.85, 0}),   // 12
    mesh(0, rcube23Mesh, {.pathIndex = 4, .fieldOfView = 91}, {38.0, 40.0, 0.92, 0.94, 0}),  // 13
    mesh(0, rcube23Mesh, {.pathIndex = 2, .fieldOfView = 69}, {42.0, 44.0, 0.2, 0.4, 0}),    // 14
    mesh(0, rcube23Mesh, {.pathIndex = 4, .fieldOfView = 75}, {48.0, 50.0, 0.12, 0.19, 0}),  // 15
    mesh(0, rcube23Mesh, {.pathIndex = 0, .fieldOfView = 75}, {50.0, 52.0, 0.25, 0.5, 0}),   // 16
    mesh(0, rcube23Mesh, {.pathIndex = 4, .fieldOfView = 75}, {52.0, 55.8, 0.8, 0.86, 0}),   // 17
    mesh(0, rcube23Mesh, {.pathIndex = 2, .fieldOfView = 75}, {55.8, 57.9, 1.0, 0.7, 0}),    // 18
    mesh(0, rcube23Mesh, {.pathIndex = 4, .fieldOfView = 75}, {57.9, 60.0, 0.93, 0.95, 0}),  // 19
    particleScene(2, 4, {SceneCameraPath::Inside, DrawMode::Streaks, {0x10, 0x10, 0x10}},
                  {32.0, 34.0, 52.5, 52.8, 1}),  // 20
    surfaces({.surfaceIndex = SurfaceShape::CubeBlobs,
              .cameraPath = 2,
              .texture0 = SurfaceTexture::Circles1,
              .texGen0 = 3,
              .texture1 = SurfaceTexture::Fractal5,
              .texGen1 = 1},
             {32.0, 34.0, 29.0, 29.5, 0}),  // 21
    particleScene(2, 4, {SceneCameraPath::Inside, DrawMode::Streaks, {0x14, 0x13, 0x10}},
                  {40.0, 42.0, 5.2, 5.7, 1}),  // 22
    surfaces({.surfaceIndex = SurfaceShape::CubeBlobs,
              .cameraPath = 2,
              .texture0 = SurfaceTexture::EnvMap7,
              .texGen0 = 3,
              .texture1 = SurfaceTexture::Circles1,
              .texGen1 = 3},
             {40.0, 42.0, 29.0, 29.5, 0}),  // 23
    particleScene(2, 4, {SceneCameraPath::Inside, DrawMode::Streaks, {0x13, 0x13, 0x13}},
                  {44.0, 48.0, 2.4, 3.1, 1}),  // 24
    surfaces({.surfaceIndex = SurfaceShape::SpinningCubeBlobs,
              .cameraPath = 8,
              .texture0 = SurfaceTexture::Concentric5,
              .texGen0 = 3,
              .texture1 = SurfaceTexture::Circles2,
              .texGen1 = 3},
             {44.0, 48.0, 3.5, 4.2, 0}),  // 25
    orbitTrails(0, 2, {{0x70, 0x80, 0x90}, TrailColorMode::Ramp},
                {60.0, 62.0, 0.0, 0.2, -1}),  // 26
    orbitTrails(1, 0, {{0xA0, 0xA0, 0xA0}, TrailColorMode::Ramp},
                {62.0, 64.0, 0.0, 0.5, -1}),  // 27
    orbitTrails(3, 0, {{0x80, 0xC0, 0xF0}, TrailColorMode::Ramp},
                {68.0, 70.0, 0.0, 0.5, -1}),  // 28
    orbitTrails(0, 2, {{0x70, 0x80, 0x90}, TrailColorMode::Ramp},
                {70.0, 72.0, 0.0, 0.2, -1}),  // 29
    orbitTrails(2, 1, {{0x80, 0xC0, 0xF0}, TrailColorMode::Ramp},
                {74.0, 76.0, 0.0, 0.5, -1}),  // 30
    orbitTrails(4, 2, {{0xD0, 0xC0, 0xB0}, TrailColorMode::Ramp},
                {76.0, 86.0, 0.0, 0.6, -1}),                                                 // 31
    mesh(1, rcube20Mesh, {.pathIndex = 1, .fieldOfView = 83}, {60.0, 62.0, 0.07, 0.14, 0}),  // 32
    mesh(1, rcube20Mesh, {.pathIndex = 0, .fieldOfView = 83}, {62.0, 64.0, 0.8, 0.95, 0}),   // 33
    mesh(1, rcube20Mesh, {.pathIndex = 0, .fieldOfView = 64}, {64.0, 65.0, 0.4, 0.6, 0}),    // 34
    mesh(1, rcube20Mesh, {.pathIndex = 1, .fieldOfView = 83}, {65.0, 66.0, 0.7, 0.75, 0}),   // 35
    mesh(1, rcube20Mesh, {.pathIndex = 5, .fieldOfView = 64}, {66.0, 68.0, 0.2, 0.4, 0}),    // 36
    mesh(1, rcube20Mesh, {.pathIndex = 3, .fieldOfView = 64}, {68.0, 70.0, 0.0, 0.5, 0}),    // 37
    mesh(1, rcube20Mesh, {.pathIndex = 5, .fieldOfView = 64}, {70.0, 72.0, 0.7, 0.9, 0}),    // 38
    mesh(1, rcube20Mesh, {.pathIndex = 0, .fieldOfView = 80}, {72.0, 74.0, 0.95, 0.85, 0}),  // 39
    mesh(1, rcube20Mesh, {.pathIndex = 4, .fieldOfView = 64}, {74.0, 76.0, 0.5, 0.7, 0}),    // 40
    mesh(1, rcube20Mesh, {.pathIndex = 1, .fieldOfView = 83}, {76.0, 86.0, 0.8, 1.0, 0}),    // 41
    fade({83.0, 86.0, 1.0, 0.7, -1}),                                                        // 42
    surfaces({.surfaceIndex = SurfaceShape::PowerSurface,
              .cameraPath = 3,
              .texture0 = SurfaceTexture::AlphaBar3,
              .texGen0 = 5,
              .texture1 = SurfaceTexture::AlphaBar3,
              .texGen1 = 3},
             {86.0, 88.0, 0.0, 1.0, 0}),  // 43
    surfaces({.surfaceIndex = SurfaceShape::NoisyBlobs,
              .cameraPath = 1,
              .texture0 = SurfaceTexture::Concentric5,
              .texGen0 = 5,
              .texture1 = SurfaceTexture::Circles2,
              .texGen1 = 3},
             {86.0, 88.0, 0.0, 3.3, 0}),  // 44
    surfaces({.surfaceIndex = SurfaceShape::PowerSurface,
              .cameraPath = 3,
              .texture0 = SurfaceTexture::AlphaBar3,
              .texGen0 = 5,
              .texture1 = SurfaceTexture::AlphaBar3,
              .texGen1 = 6},
             {88.0, 90.0, 40.0, 41.0, 0}),  // 45
    surfaces({.surfaceIndex = SurfaceShape::NoisyBlobs,
              .cameraPath = 2,
              .texture0 = SurfaceTexture::Concentric5,
              .texGen0 = 5,
              .texture1 = SurfaceTexture::Circles2,
              .texGen1 = 3},
             {88.0, 90.0, 57.0, 59.0, 0}),  // 46
    surfaces({.surfaceIndex = SurfaceShape::PowerSurface,
              .cameraPath = 3,
              .texture0 = SurfaceTexture::AlphaBar3,
              .texGen0 = 5,
              .texture1 = SurfaceTexture::AlphaBar3,
              .texGen1 = 3},
             {90.0, 92.0, 20.0, 21.0, 0}),  // 47
    surfaces({.surfaceIndex = SurfaceShape::NoisyBlobs,
              .cameraPath = 1,
              .texture0 = SurfaceTexture::Concentric5,
              .texGen0 = 5,
              .texture1 = SurfaceTexture::Circles2,
              .texGen1 = 3},
             {90.0, 92.0, 20.0, 23.0, 0}),  // 48
    particleScene(1, 0, {SceneCameraPath::Orbit, DrawMode::Bars, {0x60, 0x60, 0x60}},
                  {92.0, 96.0, 5.5, 7.3, 0}),  // 49
    particleScene(1, 0, {SceneCameraPath::Orbit, DrawMode::Bars, {0x64, 0x6F, 0x7C}},
                  {96.0, 102.0, 9.0, 11.0, 0}),  // 50
    fade({99.0, 102.0, 1.0, 0.4, -1}),           // 51
    particleScene(3, 3, {SceneCameraPath::Orbit, DrawMode::GradedStreaks, {0x1D, 0x28, 0x36}},
                  {102.0, 106.0, 11.0, 12.0, 0}),  // 52
    particleScene(3, 3, {SceneCameraPath::Orbit, DrawMode::GradedStreaks, {0x2D, 0x2D, 0x2D}},
                  {106.0, 110.0, 15.5, 16.2, 0}),  // 53
    particleScene(3, 3, {SceneCameraPath::Orbit, DrawMode::GradedStreaks, {0x18, 0x29, 0x3D}},
                  {110.0, 114.0, 30.0, 32.0, 0}),  // 54
    particleScene(3, 3, {SceneCameraPath::Orbit, DrawMode::GradedStreaks, {0x36, 0x14, 0x0A}},
                  {114.0, 118.0, 19.0, 21.0, 0}),  // 55
    surfaces({.surfaceIndex = SurfaceShape::RingCluster,
              .cameraPath = 5,
              .texture0 = SurfaceTexture::Distorted,
              .texGen0 = 5,
              .texture1 = SurfaceTexture::Distorted,
              .texGen1 = 3},
             {118.0, 122.0, 12.0, 17.5, 0}),  // 56
    surfaces({.surfaceIndex = SurfaceShape::BoxCluster,
              .cameraPath = 4,
              .texture0 = SurfaceTexture::Circles1,
              .texGen0 = 5,
              .texture1 = SurfaceTexture::Obr8,
              .texGen1 = 3},
             {122.0, 125.66, -1.0, 5.0, 0}),  // 57
    surfaces({.surfaceIndex = SurfaceShape::CarvedCube,
              .cameraPath = 1,
              .texture0 = SurfaceTexture::Obr2,
              .texGen0 = 5,
              .texture1 = SurfaceTexture::EnvMap7,
              .texGen1 = 3},
             {125.75, 130.25, 27.1, 29.6, 0}),  // 58
    surfaces({.surfaceIndex = SurfaceShape::QuaternionJulia,
              .cameraPath = 5,
              .texture0 = SurfaceTexture::Circles1,
              .texGen0 = 6,
              .texture1 = SurfaceTexture::Circles2,
              .texGen1 = 3},
             {130.25, 139.0, -1.0, 5.0, 0}),  // 59
    fade({134.0, 139.0, 1.0, 0.0, -1}),       // 60
    credits({128.0, 140.0, 0.0, 1.0, -5}),    // 61
});

// Also rejects a row whose start equals its end. Row 61 ends last, at 140.0, so demoEndTime cannot
// go below that without shortening the script.
static_assert(scriptcheck::spansFitThePiece(demoScript, demoEndTime),
              "a row of the demo script is not active for a while within the piece");
// Only rows with the same type and instance are compared, so the table as a whole need not be
// sorted: row 20 starts at 32.0 although row 19 starts at 57.9. Equal starts pass, as with rows 43
// and 44.
static_assert(scriptcheck::instancesStartInOrder(demoScript),
              "the rows of an instance in the demo script do not come in the order they start");
// Each settings word is unpacked and packed again and must come out the same, which catches stray
// bits. A new effect type needs its own case in settingsFitType, since a type without one is
// refused.
static_assert(
    scriptcheck::everyRowFitsItsType(demoScript),
    "a row of the demo script has settings, an argument or a file its type does not read");

// Each lambda runs when an effect is built, not now. It hands the constructor only the argument or
// the file name; the settings word and the ramp are left out, which lets one effect play rows that
// differ in them.
void registerEffectFactories(Sequencer& sequencer, PieceResources& shared) {
    using Row = const TimelineEntry&;
    sequencer.registerFactory(makeEffectFactory(
        EffectType::Fade, [](Row r) { return std::make_unique<FadeEffect>(r.argument); }));
    // The capture refers to the PieceResources object itself, not to this function's parameter, so
    // it stays valid after the return for as long as that object lives.
    sequencer.registerFactory(makeEffectFactory(EffectType::ParticleScene, [&shared](Row r) {
        // A borrowed pointer: the texture stays owned by the shared resources.
        return std::make_unique<ParticleSceneEffect>(r.argument, shared.particleTexture.get());
    }));
    sequencer.registerFactory(makeEffectFactory(EffectType::SlidingOverlay, [](Row r) {
        return std::make_unique<SlidingOverlayEffect>(r.argument);
    }));
    sequencer.registerFactory(makeEffectFactory(
        EffectType::MeshFlight, [](Row r) { return std::make_unique<MeshEffect>(r.fileName); }));
    // No row of the demo script has this type; the factory serves other scripts made of the
    // piece's effects.
    sequencer.registerFactory(makeEffectFactory(EffectType::ContourSlices, [](Row r) {
        return std::make_unique<ContourSlicesEffect>(r.argument);
    }));
    sequencer.registerFactory(makeEffectFactory(
        EffectType::Picture, [](Row r) { return std::make_unique<PictureEffect>(r.fileName); }));
    sequencer.registerFactory(makeEffectFactory(EffectType::OrbitTrails, [&shared](Row r) {
        // A view of the whole array, the same one for each instance. Resizing trailPoints once an
        // effect holds the view could leave it pointing at freed memory.
        return std::make_unique<OrbitTrailsEffect>(r.argument, std::span<Vec3>(shared.trailPoints));
    }));
    sequencer.registerFactory(makeEffectFactory(EffectType::ImplicitSurfaces, [&shared](Row r) {
        // Piece reads its counts of passes cast ahead from this same shared workspace.
        return std::make_unique<SurfaceEffect>(r.argument, shared.noiseTables,
                                               shared.surfaceWorkspace);
    }));
    sequencer.registerFactory(makeEffectFactory(
        EffectType::Credits, [](Row r) { return std::make_unique<CreditsEffect>(r.argument); }));
}

PieceResources& registerPieceEffects(Sequencer& sequencer) {
    // If this constructor throws, the sequencer has not been touched yet.
    auto owned = std::make_unique<PieceResources>();
    // Taken before the move below, which leaves the pointer empty. The object itself stays at its
    // address; only its owner changes.
    PieceResources& shared = *owned;
    // From here the sequencer owns the resources, so the factories registered next refer to an
    // object that lives until its teardown.
    sequencer.adoptShared(std::move(owned));
    registerEffectFactories(sequencer, shared);
    return shared;
}

// Does not tear down an earlier build; Piece::beginBuild does that before it calls beginSequencer.
void initSequencer(Sequencer& sequencer) {
    registerPieceEffects(sequencer);
    // The table has static storage, so this pointer stays valid however long the sequencer uses
    // it.
    sequencer.build(demoScriptRowCount, demoScript.data());
}

void beginSequencer(Sequencer& sequencer) {
    registerPieceEffects(sequencer);
    // Only starts the build. The table and the adopted resources both outlast this call, so the
    // later steps can still use them.
    sequencer.beginBuild(demoScriptRowCount, demoScript.data());
}

}  // namespace quorvane
