#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CameraPaths.h"
#include "Radiosity.h"
#include "VoxelScene.h"

namespace quorvane::meshgen {

// Boxes filled or carved in order; the grid runs through every box boundary.
class SpaceBuilder {
  public:
    void fill(const Box& box, int material) { ops.push_back({box, material}); }
    void carve(const Box& box) { ops.push_back({box, 0}); }
    // Largest cell size at a coordinate of an axis.
    VoxelScene build(const std::function<double(int axis, double at)>& maxStep) const;

  private:
    struct Op {
        Box box;
        int material;
    };
    std::vector<Op> ops;
};

struct PathDesign {
    std::vector<ControlPoint> points;
    int keyCount = 48;
};

// One .rad file: its scene, materials (index 0 is the empty cell), light and camera paths.
struct Space {
    std::string fileName;
    VoxelScene scene;
    std::vector<Material> materials;
    LightSettings light;
    double brightness = 1.9;  // exposure that maps the bright end of the lit surfaces
    std::vector<PathDesign> paths;
};

Space makeRcube23();
Space makeRcube20();

// The bytes of the .rad file: paths, vertices, triangles (two per element).
struct BakedMesh {
    std::vector<std::uint8_t> bytes;
    int triangleCount = 0;
    int vertexCount = 0;
};
BakedMesh bakeSpace(const Space& space, const std::vector<std::vector<Key>>& keys);

}  // namespace quorvane::meshgen
