#pragma once

#include <cstdint>
#include <vector>

#include "MeshMath.h"

namespace quorvane::meshgen {

struct Material {
    V3 reflectance;  // diffuse albedo per channel, 0..1
    V3 emission;     // radiosity given off by itself
};

struct Box {
    V3 lo, hi;
};

// One visible face of one grid cell: a rectangle on a plane normal to `axis`, facing the open
// cell in front of it. These are the patches of the light solve and the quads of the file.
struct Element {
    int axis = 0;             // normal axis 0..2
    int sign = 1;             // +1 or -1: the normal is sign * e_axis
    double plane = 0;         // coordinate of the face on `axis`
    double lo[3]{}, hi[3]{};  // extent on the two other axes (the `axis` entries are unused)
    int material = 0;
    int openCell = 0;  // the empty cell the face is seen from
    int corners[4]{};  // grid node ids, counter-clockwise seen from the open side
    V3 normal() const {
        V3 n;
        n[axis] = sign;
        return n;
    }
    V3 center() const;
    double area() const;
};

// A solid built from boxes on a rectilinear grid: cells are empty or filled with a material.
// Every face between a filled and an empty cell becomes one element, so neighbouring elements
// share their corners exactly (no cracks, no T-junctions).
class VoxelScene {
  public:
    // Grid lines per axis (sorted, at least two each).
    VoxelScene(std::vector<double> xs, std::vector<double> ys, std::vector<double> zs);

    void fill(const Box& box, int material);
    void carve(const Box& box) { fill(box, 0); }
    // Makes the element list; call once after the last fill.
    void finish();

    int materialAt(int i, int j, int k) const { return cells[cellId(i, j, k)]; }
    int cellId(int i, int j, int k) const { return i + n[0] * (j + n[1] * k); }
    int cellCount(int axis) const { return n[axis]; }
    const std::vector<double>& lines(int axis) const { return coord[axis]; }
    V3 node(int id) const;

    const std::vector<Element>& elements() const { return elems; }

    // First element hit by the ray o + t d, 0 < t < tMax, starting in cell `startCell`
    // (or located from o when negative). Returns -1 when nothing is hit before tMax, -2 when
    // the ray leaves the grid.
    int trace(const V3& o, const V3& d, double tMax, int startCell = -1,
              double* tHit = nullptr) const;
    // Distance from p to the nearest filled cell (0 inside one), searched up to `radius`.
    double clearance(const V3& p, double radius) const;
    int locate(const V3& p) const;
    // Elements on the same plane that share an edge or a corner with element `id`.
    int coplanarNeighbours(int id, int out[8]) const;

  private:
    std::vector<double> coord[3];
    int n[3];
    std::vector<std::uint8_t> cells;
    std::vector<Element> elems;
    std::vector<int> faceOf;  // open cell * 6 + direction -> element
};

// Grid lines through every box boundary, with no gap wider than maxStep.
std::vector<double> gridLines(std::vector<double> bounds, double maxStep);

}  // namespace quorvane::meshgen
