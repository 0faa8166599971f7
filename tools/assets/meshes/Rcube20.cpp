// rcube20: a tall hall of stacked and hollowed cubes around the place where the orbit trails
// fly (a column about x = y = 50): a great cube frame stands round that column, stepped towers
// of cubes fill the corners, cube niches hollow the walls, lit from coffers in the ceiling and
// glowing blocks in some niches.
#include <cmath>

#include "Space.h"

namespace quorvane::meshgen {
namespace {

enum : int {
    Empty,
    Wall,
    FloorDark,
    FloorLight,
    Ceiling,
    Frame,
    Tower,
    Block,
    Lamp,
    Amber,
    Cyan,
    Count
};

constexpr double cx = 50.0, cy = 50.0;  // the trails' axis

// A box given around the trails' axis.
Box around(double u0, double v0, double z0, double u1, double v1, double z1) {
    return {{cx + u0, cy + v0, z0}, {cx + u1, cy + v1, z1}};
}

V3 at(double u, double v, double z) { return {cx + u, cy + v, z}; }

}  // namespace

Space makeRcube20() {
    constexpr double in = 290.0, out = 324.0, floorZ = -60.0, ceilZ = 440.0, topZ = 490.0;
    SpaceBuilder b;
    b.fill(around(-out, -out, floorZ - 30, out, out, topZ), Wall);
    b.carve(around(-in, -in, floorZ, in, in, ceilZ));
    // Floor of large tiles in two tones.
    for (int j = -5; j < 5; ++j) {
        for (int i = -5; i < 5; ++i) {
            b.fill(around(i * 60.0, j * 60.0, floorZ - 30, i * 60.0 + 60, j * 60.0 + 60, floorZ),
                   ((i + j) & 1) ? FloorDark : FloorLight);
        }
    }
    b.fill(around(-out, -out, ceilZ, out, out, topZ), Ceiling);
    // Coffers: nine hollow cubes cut up into the ceiling; five carry a lamp at the top.
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const double u = i * 180.0, v = j * 180.0;
            b.carve(around(u - 60, v - 60, ceilZ, u + 60, v + 60, ceilZ + 40));
            if ((i + j) % 2 == 0)
                b.fill(around(u - 40, v - 40, ceilZ + 40, u + 40, v + 40, topZ), Lamp);
        }
    }
    // Niches: hollowed cubes in the walls, some holding a glowing block.
    for (int side = 0; side < 4; ++side) {
        for (int n = -1; n <= 1; ++n) {
            const double along = n * 160.0;
            for (double z0 : {40.0, 220.0}) {
                const double d = 26.0;
                // Local frame of the wall: `in` along its normal, `along` across it.
                auto wallBox = [&](double n0, double n1, double a0, double a1, double h0,
                                   double h1) {
                    switch (side) {
                        case 0:
                            return around(n0, a0, h0, n1, a1, h1);
                        case 1:
                            return around(-n1, a0, h0, -n0, a1, h1);
                        case 2:
                            return around(a0, n0, h0, a1, n1, h1);
                        default:
                            return around(a0, -n1, h0, a1, -n0, h1);
                    }
                };
                b.carve(wallBox(in, in + d, along - 40, along + 40, z0, z0 + 80));
                const Box glow =
                    wallBox(in + d, in + d + 4, along - 24, along + 24, z0 + 16, z0 + 64);
                if ((side + n + (z0 > 100 ? 1 : 0)) % 2 == 0) b.fill(glow, z0 > 100 ? Cyan : Amber);
            }
        }
    }
    // The cube frame around the trails: a hollow cube with every face opened.
    const double f = 220.0, bar = 20.0, fTop = 380.0;
    b.fill(around(-f, -f, floorZ, f, f, fTop), Frame);
    b.carve(around(-f + bar, -f + bar, floorZ, f - bar, f - bar, fTop));
    b.carve(around(-f + bar, -f, floorZ + bar, f - bar, f, fTop - bar));
    b.carve(around(-f, -f + bar, floorZ + bar, f, f - bar, fTop - bar));
    // Stepped towers of stacked cubes in the four corners.
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            double z = floorZ;
            for (double size : {120.0, 90.0, 60.0, 40.0}) {
                const double u0 = sx < 0 ? -in : in - size, v0 = sy < 0 ? -in : in - size;
                b.fill(around(u0, v0, z, u0 + size, v0 + size, z + size),
                       (size == 90.0 || size == 40.0) ? Block : Tower);
                z += size;
            }
        }
    }
    // Low stacks of cubes half-way along each wall, under the niches.
    for (int side = 0; side < 4; ++side) {
        const double w = 50.0;
        Box base = side == 0   ? around(in - w, -25, floorZ, in, 25, floorZ + w)
                   : side == 1 ? around(-in, -25, floorZ, -in + w, 25, floorZ + w)
                   : side == 2 ? around(-25, in - w, floorZ, 25, in, floorZ + w)
                               : around(-25, -in, floorZ, 25, -in + w, floorZ + w);
        b.fill(base, Block);
    }

    Space s{"rcube20.rad",
            b.build([&](int axis, double at) {
                if (axis == 2) return 12.0;
                return std::abs(at - (axis == 0 ? cx : cy)) < 230 ? 12.0 : 15.0;
            }),
            {},
            {},
            0.65,
            {}};
    s.materials.resize(Count);
    s.materials[Wall] = {{0.64, 0.50, 0.38}, {}};
    s.materials[FloorDark] = {{0.22, 0.22, 0.25}, {}};
    s.materials[FloorLight] = {{0.50, 0.48, 0.46}, {}};
    s.materials[Ceiling] = {{0.62, 0.58, 0.52}, {}};
    s.materials[Frame] = {{0.75, 0.16, 0.10}, {}};
    s.materials[Tower] = {{0.46, 0.52, 0.64}, {}};
    s.materials[Block] = {{0.78, 0.76, 0.70}, {}};
    s.materials[Lamp] = {{0.9, 0.9, 0.9}, {4.0, 3.6, 3.0}};
    s.materials[Amber] = {{0.9, 0.9, 0.9}, {6.0, 3.0, 0.8}};
    s.materials[Cyan] = {{0.9, 0.9, 0.9}, {0.8, 3.5, 6.0}};
    s.light.seed = 20;

    const V3 z{0, 0, 1};
    const V3 heart = at(0, 0, 120);
    // 0: straight through the cloud and the frame, then up over it.
    s.paths.push_back({{
                           {at(-265, -150, 30), at(0, 0, 110), z},
                           {at(-250, 0, 70), at(0, 0, 120), z},
                           {at(-150, 40, 100), at(100, 0, 120), z},
                           {at(0, 40, 120), at(200, 0, 140), z},
                           {at(150, 20, 150), at(-50, -150, 120), z},
                           {at(180, -120, 200), at(0, 0, 140), z},
                           {at(60, -180, 260), at(0, 0, 120), z},
                           {at(-100, -150, 300), at(0, 0, 100), z},
                           {at(-170, 0, 320), at(0, 0, 90), z},
                       },
                       48});
    // 1: in through the frame, round the heart of the cloud, then the slow rise to a high
    // corner that closes the hall.
    s.paths.push_back({{
                           {at(-255, -120, 40), heart, z},
                           {at(-255, 60, 90), heart, z},
                           {at(-150, 150, 150), heart, z},
                           {at(0, 130, 190), at(0, 0, 100), z},
                           {at(120, 40, 170), at(0, 0, 100), z},
                           {at(100, -110, 120), heart, z},
                           {at(-20, -160, 110), heart, z},
                           {at(-140, -110, 150), heart, z},
                           {at(-160, 30, 200), heart, z},
                           {at(-100, 130, 250), at(0, 0, 120), z},
                           {at(30, 160, 300), at(0, 0, 110), z},
                           {at(110, 110, 370), at(0, 0, 100), z},
                           {at(250, 250, 412), at(0, 0, 100), z},
                       },
                       64});
    // 2: a slow walk round the floor inside the frame.
    s.paths.push_back({{
                           {at(-150, 0, 10), heart, z},
                           {at(-106, -106, 15), heart, z},
                           {at(0, -150, 20), heart, z},
                           {at(106, -106, 25), heart, z},
                           {at(150, 0, 30), heart, z},
                           {at(106, 106, 35), heart, z},
                           {at(0, 150, 40), heart, z},
                           {at(-106, 106, 45), heart, z},
                       },
                       40});
    // 3: a swoop from under the coffers down through the cloud.
    s.paths.push_back({{
                           {at(-150, -150, 400), at(0, 0, 150), z},
                           {at(-40, -120, 350), at(0, 0, 120), z},
                           {at(60, -60, 270), at(0, 0, 80), z},
                           {at(80, 40, 180), at(0, 0, 60), z},
                           {at(0, 100, 100), at(0, 0, 60), z},
                           {at(-100, 60, 40), at(0, 0, 80), z},
                           {at(-160, -60, 20), at(0, 0, 120), z},
                           {at(-150, -140, 90), at(0, 0, 160), z},
                       },
                       40});
    // 4: a low circle inside the frame, looking down across the ring near the floor.
    s.paths.push_back({{
                           {at(0, -150, 160), at(0, 0, 10), z},
                           {at(106, -106, 150), at(0, 0, 10), z},
                           {at(150, 0, 140), at(0, 0, 10), z},
                           {at(106, 106, 130), at(0, 0, 10), z},
                           {at(0, 150, 120), at(0, 0, 10), z},
                           {at(-106, 106, 110), at(0, 0, 10), z},
                           {at(-150, 0, 100), at(0, 0, 10), z},
                           {at(-106, -106, 90), at(0, 0, 10), z},
                           {at(0, -150, 80), at(0, 0, 10), z},
                       },
                       48});
    // 5: a wide climbing spiral between the frame and the walls.
    s.paths.push_back({{
                           {at(255, -120, 20), heart, z},
                           {at(255, 100, 60), heart, z},
                           {at(100, 255, 100), heart, z},
                           {at(-100, 255, 140), heart, z},
                           {at(-255, 100, 180), heart, z},
                           {at(-255, -100, 220), heart, z},
                           {at(-100, -255, 260), heart, z},
                           {at(100, -255, 300), heart, z},
                           {at(255, -100, 340), heart, z},
                       },
                       48});
    return s;
}

}  // namespace quorvane::meshgen
