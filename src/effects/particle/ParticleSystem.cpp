#include "effects/particle/ParticleSystem.h"

#include <cmath>
#include <cstring>

#include "effects/particle/ParticleLanes.h"
#include "math/CosLanes.h"
#include "math/Random.h"

namespace quorvane {

namespace {

using namespace lanes;

// 1/32767 as a float: scales a draw into [0, 1].
constexpr float invRandMax = 3.0518509e-05f;
// The float nearest to 1/3.
constexpr float oneThird = 0.33333334f;

// A draw scaled into [0, k].
float draw(float k) { return static_cast<float>(sharedRandom().next()) * k * invRandMax; }

struct ForceField {
    const ForcePole* poles;
    int poleCount;
    float containmentRadius;
    float stepFactor;
    float damping;
};

constexpr ForcePole dipolePoles[] = {
    {{-1.3f, 0.0f, 0.0f}, true, 5.1f},
    {{1.3f, 0.0f, 0.0f}, false, 4.5f},
};

constexpr ForcePole quadrupolePoles[] = {
    {{2.5f, 0.0f, 0.0f}, true, 14.1f},
    {{-2.5f, 0.0f, 0.0f}, true, 14.1f},
    {{0.0f, 0.0f, 2.0f}, false, 18.5f},
    {{0.0f, 0.0f, -2.0f}, false, 10.5f},
};

// Back at rest somewhere in [-2, 2]³: exactly three draws, x, y, z.
void respawn(Particle& p, bool quadrupoleForm) {
    for (float* c : {&p.position.x, &p.position.y, &p.position.z}) {
        const float r = static_cast<float>(sharedRandom().next());
        // The quadrupole system scales as R·2·(2/32767); same range, rounded its own way.
        *c = quadrupoleForm ? r * 2.0f * (2.0f * invRandMax) - 2.0f : r * 4.0f * invRandMax - 2.0f;
    }
    p.aux = Vec3(0.0f, 0.0f, 0.0f);
}

// Damped motion in the field of the poles. A particle that comes within 0.001 of a pole,
// leaves the wall or is not a number respawns and is not moved in this step; the tests
// are written so that NaN fails them.
void stepParticle(Particle& p, float h, const ForceField& field, bool quadrupoleForm) {
    const Vec3 q = p.position;
    const Vec3 v = p.aux;
    Vec3 a(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < field.poleCount; ++k) {
        const ForcePole& pole = field.poles[k];
        const Vec3 d = pole.attracting ? pole.position - q : q - pole.position;
        const float l = d.length();
        if (!(l >= 0.001f)) {
            respawn(p, quadrupoleForm);
            return;
        }
        a += d * (pole.strength / (l * l * l));
    }
    const float c = field.containmentRadius - q.length();
    if (!(c >= 0.0f)) {
        respawn(p, quadrupoleForm);
        return;
    }
    a += q * (-40.0f / (c * c * c));
    p.position.x = (a.x * h * 0.5f + v.x) * h + q.x;
    p.position.y = (a.y * h * 0.5f + v.y) * h + q.y;
    p.position.z = (a.z * h * 0.5f + v.z) * h + q.z;
    // The velocity change uses stepFactor, not h: it does not depend on dt.
    p.aux.x = (a.x * field.stepFactor + v.x) * field.damping;
    p.aux.y = (a.y * field.stepFactor + v.y) * field.damping;
    p.aux.z = (a.z * field.stepFactor + v.z) * field.damping;
}

// stepParticle for four particles at once: each lane does its operations in the same order,
// so the results are the same bits. Lanes that respawn are left to stepParticle in index
// order, so the shared random sequence is drawn as one particle at a time draws it.
void forceStep(Particle* particles, std::int32_t first, std::int32_t last, float dt,
               const ForceField& field, bool quadrupoleForm) {
    const float h = dt * field.stepFactor;
    std::int32_t i = first;
    for (; last - i >= 3; i += 4) {
        Lanes qx, qy, qz, vx, vy, vz;
        load(particles + i, qx, qy, qz, vx, vy, vz);
        Lanes ax{}, ay{}, az{};
        LaneMask respawns{};
        for (int k = 0; k < field.poleCount; ++k) {
            const ForcePole& pole = field.poles[k];
            const Vec3& o = pole.position;
            const Lanes dx = pole.attracting ? o.x - qx : qx - o.x;
            const Lanes dy = pole.attracting ? o.y - qy : qy - o.y;
            const Lanes dz = pole.attracting ? o.z - qz : qz - o.z;
            const Lanes l = sqrtLanes(dx * dx + dy * dy + dz * dz);
            respawns |= ~(l >= 0.001f);
            const Lanes s = pole.strength / (l * l * l);
            ax += dx * s;
            ay += dy * s;
            az += dz * s;
        }
        const Lanes c = field.containmentRadius - sqrtLanes(qx * qx + qy * qy + qz * qz);
        respawns |= ~(c >= 0.0f);
        const Lanes wall = -40.0f / (c * c * c);
        ax += qx * wall;
        ay += qy * wall;
        az += qz * wall;
        const Lanes nx = (ax * h * 0.5f + vx) * h + qx;
        const Lanes ny = (ay * h * 0.5f + vy) * h + qy;
        const Lanes nz = (az * h * 0.5f + vz) * h + qz;
        const Lanes wx = (ax * field.stepFactor + vx) * field.damping;
        const Lanes wy = (ay * field.stepFactor + vy) * field.damping;
        const Lanes wz = (az * field.stepFactor + vz) * field.damping;
        store(particles + i, nx, ny, nz, wx, wy, wz);
        for (int k = 0; k < 4; ++k) {
            if (respawns[k]) respawn(particles[i + k], quadrupoleForm);
        }
    }
    for (; i <= last; ++i) stepParticle(particles[i], h, field, quadrupoleForm);
}

void discSeed(std::vector<Particle>& particles, float radiusSquared, float phaseRange) {
    for (Particle& p : particles) {
        float x, y;
        do {
            x = draw(2.0f) - 1.0f;
            y = draw(2.0f) - 1.0f;
        } while (!(x * x + y * y <= radiusSquared));
        const float phase = draw(phaseRange);
        p.position = Vec3(x, y, phase);
        p.aux = Vec3(x, y, phase);
    }
}

// Every particle at its home point, z running down from its phase and wrapping at 0 to 3.
void streamStep(Particle* particles, std::int32_t first, std::int32_t last, float time) {
    for (std::int32_t i = first; i <= last; ++i) {
        Particle& p = particles[i];
        const float diff = p.aux.z - time;
        const double wraps = std::floor(static_cast<double>(diff * oneThird));
        p.position = Vec3(p.aux.x, p.aux.y, static_cast<float>(diff - 3.0 * wraps));
    }
}

}  // namespace

ParticleSystem::ParticleSystem(std::int32_t count_)
    : particles(static_cast<std::size_t>(count_ > 0 ? count_ : 0)),
      count(count_ > 0 ? count_ : 0) {}

bool ParticleSystem::clampRange(std::int32_t& first, std::int32_t& last) const {
    if (last < first) last = count - 1;
    if (first < 0) first = 0;
    if (last > count - 1) last = count - 1;
    return first <= last;
}

RingSeededSystem::RingSeededSystem(std::int32_t count_) : ParticleSystem(count_) {
    RingSeededSystem::seed();
}

void RingSeededSystem::seed() {
    for (Particle& p : particles) {
        float x, y, r2;
        do {
            x = draw(2.0f) - 1.0f;
            y = draw(2.0f) - 1.0f;
            r2 = x * x + y * y;
        } while (!(r2 >= 0.6f && r2 <= 1.0f));
        const float z = draw(4.0f) - 2.0f;
        p.position = Vec3(x, y, z);
        p.aux = Vec3(0.0f, 0.0f, 0.0f);
    }
}

DiscSeededSystem::DiscSeededSystem(std::int32_t count_) : ParticleSystem(count_) {
    DiscSeededSystem::seed();
}

void DiscSeededSystem::seed() { discSeed(particles, 0.5f, 3.0f); }

NarrowDiscSeededSystem::NarrowDiscSeededSystem(std::int32_t count_) : ParticleSystem(count_) {
    NarrowDiscSeededSystem::seed();
}

void NarrowDiscSeededSystem::seed() { discSeed(particles, 0.3f, 2.0f); }

DipoleSystem::DipoleSystem(std::int32_t count_) : RingSeededSystem(count_) {}

void DipoleSystem::update(float /*time*/, float dt, std::int32_t first, std::int32_t last) {
    if (!clampRange(first, last)) return;
    const ForceField field{dipolePoles, 2, 8.0f, stepFactor, damping};
    forceStep(particles.data(), first, last, dt, field, false);
}

QuadrupoleSystem::QuadrupoleSystem(std::int32_t count_) : RingSeededSystem(count_) {}

void QuadrupoleSystem::update(float /*time*/, float dt, std::int32_t first, std::int32_t last) {
    if (!clampRange(first, last)) return;
    const ForceField field{quadrupolePoles, 4, 4.5f, stepFactor, damping};
    forceStep(particles.data(), first, last, dt, field, true);
}

DuffingSystem::DuffingSystem(std::int32_t count_) : RingSeededSystem(count_) {}

void DuffingSystem::update(float time, float dt, std::int32_t first, std::int32_t last) {
    if (!clampRange(first, last)) return;
    const float h = dt * stepFactor;
    // The forcing runs on the absolute demo time, so its phase does not depend on dt.
    const auto advance = [h](Vec3& p, float cosine) {
        const float x = p.x;
        const float y = p.y;
        const float forcing = 0.75f * cosine;
        p.x = x + h * y;
        p.y = y + h * (forcing + x - x * x * x - 0.55f * y);
    };
    std::int32_t i = first;
#if defined(__wasm_simd128__)
    // The page takes the cosines four at a time, the same bits as its library's one by one.
    for (; last - i >= 3; i += 4) {
        float arguments[4], cosines[4];
        for (int k = 0; k < 4; ++k) arguments[k] = particles[i + k].position.z * time;
        cosLanes(arguments, cosines);
        for (int k = 0; k < 4; ++k) advance(particles[i + k].position, cosines[k]);
    }
#endif
    for (; i <= last; ++i) {
        Vec3& p = particles[static_cast<std::size_t>(i)].position;
        advance(p, std::cos(p.z * time));
    }
}

StreamSystem::StreamSystem(std::int32_t count_) : DiscSeededSystem(count_) {}

void StreamSystem::update(float time, float /*dt*/, std::int32_t first, std::int32_t last) {
    if (!clampRange(first, last)) return;
    streamStep(particles.data(), first, last, time);
}

NarrowStreamSystem::NarrowStreamSystem(std::int32_t count_) : NarrowDiscSeededSystem(count_) {}

void NarrowStreamSystem::update(float time, float /*dt*/, std::int32_t first, std::int32_t last) {
    if (!clampRange(first, last)) return;
    streamStep(particles.data(), first, last, time);
}

}  // namespace quorvane
