/*
 * Advances a particle system in grid steps and draws it through a scripted camera. A step first
 * copies the particle positions and then updates the system, so a frame can fall between the two
 * states. Both render and skip start with setUpFrame, which loads the matrices, decodes the
 * settings word and places the frame in time. They end by flipping the screen buffers, so the
 * positions a streak style wrote become the previous ones for the next frame. The simulation state
 * can be kept as a separate snapshot or in the effect's own held copies.
 */
#include "effects/particle/ParticleSceneEffect.h"

#include <cmath>

#include "effects/particle/ParticleProjection.h"
#include "gl/GlApi.h"
#include "gl/Perspective.h"
#include "timeline/TimeGrid.h"

namespace quorvane {

namespace {

std::unique_ptr<ParticleSystem> makeSystem(int systemKind) {
    switch (systemKind) {
        case 1:
            return std::make_unique<DipoleSystem>(20000);
        case 2:
            return std::make_unique<StreamSystem>(10000);
        case 3:
            return std::make_unique<DuffingSystem>(20000);
        case 4:
            return std::make_unique<NarrowStreamSystem>(5000);
        default:
            return std::make_unique<QuadrupoleSystem>(20000);
    }
}

struct Camera {
    double eye[3];
    double centre[3];
    double up[3];
};

Camera cameraAt(SceneCameraPath path, double v) {
    switch (path) {
        case SceneCameraPath::Front:
            return {{0.1 * std::cos(3.0 * v), 0.1 * std::sin(2.0 * v), 2.8},
                    {0.005, 0.005, -10.0},
                    {0.0, 1.0, 0.0}};
        case SceneCameraPath::Inside:
            // The product of sine and cosine stays within ±0.5, so the eye's z moves between 1.2
            // and 1.8.
            return {
                {0.3 * std::cos(1.5 * v), 0.3 * std::sin(v), 0.6 * std::sin(v) * std::cos(v) + 1.5},
                {0.5, 0.3, 1.2},
                {0.0, 1.0, 0.0}};
        case SceneCameraPath::InsideTilted:
            return {
                {0.3 * std::cos(v), 0.3 * std::sin(1.5 * v), 0.6 * std::sin(v) * std::cos(v) + 1.5},
                {0.5, 0.3, 1.2},
                {1.0, 1.0, 1.0}};
        case SceneCameraPath::Orbit:
        default: {
            const double a = 0.3 * v;
            return {{-1.8 * std::cos(a), 1.8 * std::sin(a) + 1.2, 2.4 * std::sin(a) * std::cos(a)},
                    {0.001, -0.001, 0.0},
                    {0.0, 0.0, 1.0}};
        }
    }
}

}  // namespace

ParticleSceneEffect::ParticleSceneEffect(int argument, Texture* particleTexture_)
    : particleTexture(particleTexture_) {
    // For example, argument 0x6403 gives system 3 and 0x64 = 100 warm-up steps.
    const int systemKind = argument & 0xFF;
    system = makeSystem(systemKind);
    if (systemKind == 3) timeScale = 30;
    allocateBuffers();
    // Warm-up leaves lastStep at -1, so the positions copied before it are never blended into a
    // frame: the first step copies them afresh.
    const int warmUpSteps = argument >> 8;
    for (int i = 0; i < warmUpSteps; ++i) system->update(0.0f, 1.0f, 0, system->count - 1);
}

// The system must not be null, because allocateBuffers reads its count and particles at once.
ParticleSceneEffect::ParticleSceneEffect(std::unique_ptr<ParticleSystem> system_, int timeScale_,
                                         Texture* particleTexture_)
    : particleTexture(particleTexture_), system(std::move(system_)), timeScale(timeScale_) {
    allocateBuffers();
}

// Sizes everything by the particle count, so it has to run after the system is set. With 20000
// particles there are 80000 vertices and 240000 colour floats.
void ParticleSceneEffect::allocateBuffers() {
    const auto n = static_cast<std::size_t>(system->count);
    for (auto& buffer : screenBuffers) buffer.assign(n, Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    vertices.assign(4 * n, QuadVertex{});
    colors.assign(4 * 3 * n, 0.0f);
    positionsBeforeStep.resize(n);
    for (std::size_t i = 0; i < n; ++i) positionsBeforeStep[i] = system->particles[i].position;
}

// The field is four bits wide, so it can hold values up to 15. A 7, for instance, falls back to
// Orbit.
SceneCameraPath ParticleSceneEffect::cameraPathOf(std::uint32_t settings) {
    const SceneCameraPath path = ParticleSceneSettings::unpack(settings).cameraPath;
    return path >= SceneCameraPath::Front && path <= SceneCameraPath::InsideTilted
               ? path
               : SceneCameraPath::Orbit;
}

DrawMode ParticleSceneEffect::drawModeOf(std::uint32_t settings) {
    const DrawMode mode = ParticleSceneSettings::unpack(settings).drawMode;
    return mode >= DrawMode::Streaks && mode <= DrawMode::Bars ? mode : DrawMode::Sprites;
}

void ParticleSceneEffect::setUpFrame(const EffectState& state) {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    loadPerspectiveFromViewport(110.0, 0.05, 100.0);
    const Camera cam = cameraAt(cameraPathOf(state.settings), state.value);
    // gluLookAt multiplies onto the current matrix, so the projection is loaded before it.
    gluLookAt(cam.eye[0], cam.eye[1], cam.eye[2], cam.centre[0], cam.centre[1], cam.centre[2],
              cam.up[0], cam.up[1], cam.up[2]);

    drawMode = drawModeOf(state.settings);
    const PackedColor wanted = ParticleSceneSettings::unpack(state.settings).color;
    color[0] = wanted.red;
    color[1] = wanted.green;
    color[2] = wanted.blue;
    placeBetweenSteps(state.time);
}

// A frame 1/240 s after the last step's grid point gets fraction 0.25: a quarter of the way from
// the positions before that step to those after it. From the next grid point on, or before the
// first step, the current positions are drawn as they are.
void ParticleSceneEffect::placeBetweenSteps(double t) {
    between = false;
    if (lastStep < 0 || t >= gridTime(lastStep + 1)) return;
    const double f = (t - gridTime(lastStep)) * simulationRate;
    // Rounding can bring f up to 1 just before the next grid point; the current state is then the
    // right one.
    if (!(f < 1.0)) return;
    between = true;
    fraction = f > 0.0 ? static_cast<float>(f) : 0.0f;
}

void ParticleSceneEffect::render(const EffectState& state) {
    setUpFrame(state);
    switch (drawMode) {
        case DrawMode::Streaks:
            drawStreaks(state);
            break;
        case DrawMode::GradedStreaks:
            drawGradedStreaks(state);
            break;
        case DrawMode::Bars:
            drawBars(state);
            break;
        case DrawMode::Sprites:
        default:
            drawSprites(state);
            break;
    }
    // Flipped only after drawing, since previousScreen and nextScreen both depend on it.
    flip = !flip;
}

void ParticleSceneEffect::skip(const EffectState& state) {
    setUpFrame(state);
    if (drawMode == DrawMode::Streaks || drawMode == DrawMode::GradedStreaks) {
        // What the streak styles store for the next frame, from the same matrices.
        Mat4 projection, modelview;
        glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
        // Uses drawnPosition like a real frame, so a streak after a skipped frame starts where the
        // particle would have been drawn.
        projectDrawnPositions(projection * modelview, nextScreen().data());
    }
    flip = !flip;
}

void ParticleSceneEffect::projectDrawnPositions(const Mat4& clip, Vec4* out) const {
    for (std::int32_t i = 0; i < system->count; ++i) {
        projectToScreen(clip, drawnPosition(i), out[i]);
    }
}

void ParticleSceneEffect::step(const EffectState& state, std::int64_t gridPoint) {
    // Must come before the update, which overwrites the positions in place.
    for (std::size_t i = 0; i < positionsBeforeStep.size(); ++i) {
        positionsBeforeStep[i] = system->particles[i].position;
    }
    // The difference is taken in double and narrowed last, to keep its precision late in the
    // timeline. A 1/60 s step at time scale 30 gives dt = 0.5.
    const auto dt =
        static_cast<float>((state.time - state.previousTime) * static_cast<double>(timeScale));
    system->update(static_cast<float>(state.time), dt, 0, system->count - 1);
    lastStep = gridPoint;
}

namespace {
struct ParticleSnapshot final : SimulationSnapshot {
    std::vector<Particle> particles;
    std::int64_t lastStep = -1;
};
}  // namespace

std::shared_ptr<const SimulationSnapshot> ParticleSceneEffect::saveSimulation() const {
    auto snapshot = std::make_shared<ParticleSnapshot>();
    snapshot->particles = system->particles;
    snapshot->lastStep = lastStep;
    return snapshot;
}

void ParticleSceneEffect::restoreSimulation(const SimulationSnapshot& snapshot) {
    const auto* saved = dynamic_cast<const ParticleSnapshot*>(&snapshot);
    // A snapshot of another kind or particle count is ignored and leaves the state untouched.
    if (!saved || saved->particles.size() != system->particles.size()) return;
    system->particles = saved->particles;
    lastStep = saved->lastStep;
    // The snapshot has no positions from before its last step, so both ends of the blend become
    // the restored state and in-between frames stand still until the next step.
    for (std::size_t i = 0; i < positionsBeforeStep.size(); ++i) {
        positionsBeforeStep[i] = system->particles[i].position;
    }
}

// Unlike a snapshot, this also keeps the positions before the step, so in-between frames come back
// exactly. Assigning into the same vectors reuses their storage on later holds.
void ParticleSceneEffect::holdSimulation() {
    heldParticles.assign(system->particles.begin(), system->particles.end());
    heldPositionsBeforeStep.assign(positionsBeforeStep.begin(), positionsBeforeStep.end());
    heldLastStep = lastStep;
}

// Call only after holdSimulation: the held vectors start out empty, while drawing still indexes up
// to the system's count. The held copy is left in place and can be restored again.
void ParticleSceneEffect::restoreHeldSimulation() {
    system->particles.assign(heldParticles.begin(), heldParticles.end());
    positionsBeforeStep.assign(heldPositionsBeforeStep.begin(), heldPositionsBeforeStep.end());
    lastStep = heldLastStep;
}

}  // namespace quorvane
