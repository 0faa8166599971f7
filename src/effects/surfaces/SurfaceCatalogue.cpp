/*
 * Turns a phase into the moving parts of each surface's field (blob centres, rotations, offsets, a
 * Julia constant) and keeps the eight surfaces in a table reached by index. The animate methods
 * here overwrite that state from the phase alone, so nothing builds up between calls and phases
 * may come in any order. The surfaces share the one workspace given to the constructor.
 */
#include "effects/surfaces/SurfaceCatalogue.h"

#include <cmath>

namespace quorvane {

// Each blob swings through the origin along its own fixed direction. With a at its peak of 1.5,
// centre 0 stands at (0.3, 0.6, -1.05).
void NoisyBlobs::animate(float phase) {
    const float a = 1.5f * std::sin(1.43f * phase + 10.0f);
    const float b = 1.5f * std::cos(1.13f * phase + 20.0f);
    const float c = 1.5f * std::sin(0.86f * phase + 30.0f);
    const float d = 1.5f * std::cos(0.7f * phase + 40.0f);
    centres[0] = Vec3(0.2f, 0.4f, -0.7f) * a;
    centres[1] = Vec3(0.6f, -0.1f, 0.3f) * b;
    centres[2] = Vec3(-0.5f, 0.3f, -0.1f) * c;
    centres[3] = Vec3(-0.8f, 0.7f, -0.4f) * d;
}

void RingCluster::animate(float phase) {
    orientation = rotationMatrix(75.0f * phase, Vec3(1.0f, -1.0f, 0.0f)) *
                  rotationMatrix(50.0f * phase, Vec3(0.0f, 1.0f, 1.0f));
    // The sine plus 0.7 runs from -0.3 to 1.7, so the offset runs from -0.075 to 0.425 and is
    // negative for part of each cycle.
    offset = (std::sin(phase) + 0.7f) * 0.25f;
}

void QuaternionJulia::animate(float phase) {
    juliaConstant[0] = 0.7f * std::sin(phase);
    juliaConstant[1] = 0.5f;
    juliaConstant[2] = -0.6f;
    juliaConstant[3] = 0.1f;
}

void CubeBlobs::animate(float phase) {
    const float t = 3.0f * phase;
    centres[0] = Vec3(std::sin(t + 5.0f), std::cos(1.8f * t + 10.0f), 0.0f);
    centres[1] = Vec3(std::cos(0.9f * t + 2.0f), 0.0f, std::sin(1.2f * t + 5.0f));
    centres[2] = Vec3(0.0f, std::cos(1.5f * t + 3.0f), -std::sin(0.7f * t + 4.0f));
}

void SpinningCubeBlobs::animate(float phase) {
    const float t = 9.0f * phase;
    orientations[0] = rotationMatrix(50.0f * t, Vec3(1.0f, 1.0f, 0.0f));
    orientations[1] = rotationMatrix(-30.0f * t, Vec3(1.0f, 0.0f, 1.0f));
    orientations[2] = rotationMatrix(-40.0f * t, Vec3(0.0f, -1.0f, 1.0f));
    const float s = 0.2f * t;
    centres[0] = Vec3(2.0f * std::sin(s + 5.0f), std::cos(1.8f * s + 10.0f), 0.0f);
    centres[1] = Vec3(0.0f, 2.0f * std::cos(0.9f * s + 2.0f) + std::sin(1.2f * s + 5.0f),
                      std::sin(1.2f * s + 5.0f));
    centres[2] = Vec3(std::sin(0.7f * s + 4.0f), 0.0f, 2.0f * std::cos(1.5f * s));
}

void BoxCluster::animate(float phase) {
    orientation = rotationMatrix(50.0f * phase, Vec3(1.0f, 1.0f, 0.0f)) *
                  rotationMatrix(30.0f * phase, Vec3(0.0f, 1.0f, -1.0f));
    offset = (std::sin(phase) + 0.7f) * 0.25f;
}

// The table's order is the numbering that SurfaceShape and the settings word rely on, so both must
// change together. It points at members of this same object, which is why the catalogue cannot be
// copied.
SurfaceCatalogue::SurfaceCatalogue(const NoiseTables& noise, SurfaceWorkspace& workspace)
    : noisyBlobs(noise, workspace),
      ringCluster(workspace),
      quaternionJulia(workspace),
      cubeBlobs(workspace),
      spinningCubeBlobs(workspace),
      carvedCube(workspace),
      powerSurface(workspace),
      boxCluster(workspace),
      table{&noisyBlobs,        &ringCluster, &quaternionJulia, &cubeBlobs,
            &spinningCubeBlobs, &carvedCube,  &powerSurface,    &boxCluster} {
    for (int i = 0; i < surfaceCount; ++i) table[i]->setCatalogueNumber(i);
}

ImplicitSurface* SurfaceCatalogue::surfaceTable(int index) {
    if (index < 0 || index >= surfaceCount) return nullptr;
    return table[index];
}

}  // namespace quorvane
