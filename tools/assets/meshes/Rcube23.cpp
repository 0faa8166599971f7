// rcube23: a cube room holding a two-level recursive cube (each cube split in 27, the centre
// and face centres taken out, twice over), floating between pillars, lit by a glowing core
// in its hollow heart, a ceiling panel, a floor lamp under the shaft and four wall lamps.
#include <cmath>

#include "Space.h"

namespace quorvane::meshgen {
namespace {

enum : int {
    Empty,
    Wall,
    Floor,
    Ceiling,
    Stone,
    Rust,
    Pillar,
    Core,
    Panel,
    WallLamp,
    FloorLamp,
    Count
};

Box box(double x0, double y0, double z0, double x1, double y1, double z1) {
    return {{x0, y0, z0}, {x1, y1, z1}};
}

bool hollowDigit(int a, int b, int c) { return (a == 1) + (b == 1) + (c == 1) >= 2; }

}  // namespace

Space makeRcube23() {
    constexpr double room = 300.0, shell = 320.0, half = 180.0, cell = 40.0;
    SpaceBuilder b;
    b.fill(box(-shell, -shell, -shell, shell, shell, shell), Wall);
    b.carve(box(-room, -room, -room, room, room, room));
    b.fill(box(-shell, -shell, -shell, shell, shell, -room), Floor);
    b.fill(box(-shell, -shell, room, shell, shell, shell), Ceiling);
    // Lamps sit flush in the shell, so only their inner faces show.
    b.fill(box(-100, -100, room, 100, 100, shell), Panel);
    b.fill(box(-40, -40, -shell, 40, 40, -room), FloorLamp);
    b.fill(box(-shell, -40, -80, -room, 40, 80), WallLamp);
    b.fill(box(room, -40, -80, shell, 40, 80), WallLamp);
    b.fill(box(-40, -shell, -80, 40, -room, 80), WallLamp);
    b.fill(box(-40, room, -80, 40, shell, 80), WallLamp);

    // The recursive cube: 9 x 9 x 9 cells, hollow where two digits of either level are 1.
    for (int k = 0; k < 9; ++k) {
        for (int j = 0; j < 9; ++j) {
            for (int i = 0; i < 9; ++i) {
                if (hollowDigit(i / 3, j / 3, k / 3) || hollowDigit(i % 3, j % 3, k % 3)) continue;
                const bool edge = (i / 3 == 1) + (j / 3 == 1) + (k / 3 == 1) == 1;
                const double x = -half + i * cell, y = -half + j * cell, z = -half + k * cell;
                b.fill(box(x, y, z, x + cell, y + cell, z + cell), edge ? Rust : Stone);
            }
        }
    }
    // Pillars from the four lower and upper corners to floor and ceiling.
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            const double x0 = sx < 0 ? -half : half - cell, y0 = sy < 0 ? -half : half - cell;
            b.fill(box(x0, y0, -room, x0 + cell, y0 + cell, -half), Pillar);
            b.fill(box(x0, y0, half, x0 + cell, y0 + cell, room), Pillar);
        }
    }
    b.fill(box(-20, -20, -20, 20, 20, 20), Core);

    Space s{"rcube23.rad",
            b.build([&](int, double at) { return std::abs(at) < half + 1 ? cell / 3 : 20.0; }),
            {},
            {},
            0.6,
            {}};
    s.materials.resize(Count);
    s.materials[Wall] = {{0.36, 0.42, 0.56}, {}};
    s.materials[Floor] = {{0.30, 0.30, 0.34}, {}};
    s.materials[Ceiling] = {{0.50, 0.52, 0.60}, {}};
    s.materials[Stone] = {{0.76, 0.74, 0.70}, {}};
    s.materials[Rust] = {{0.76, 0.30, 0.16}, {}};
    s.materials[Pillar] = {{0.40, 0.44, 0.52}, {}};
    s.materials[Core] = {{0.9, 0.9, 0.9}, {1.6, 0.8, 0.25}};
    s.materials[Panel] = {{0.9, 0.9, 0.9}, {2.6, 2.7, 3.0}};
    s.materials[FloorLamp] = {{0.9, 0.9, 0.9}, {1.4, 1.2, 1.0}};
    s.materials[WallLamp] = {{0.9, 0.9, 0.9}, {0.6, 1.0, 2.0}};
    s.light.seed = 23;

    const V3 z{0, 0, 1};
    const V3 centre{0, 0, 0};
    // 0: a plunge down the vertical shaft past the core and out below.
    s.paths.push_back({{
                           {{-240, -40, 250}, centre, z},
                           {{-90, 10, 255}, {40, 40, 0}, z},
                           {{40, 40, 215}, {40, 40, -100}, {1, 1, 0}},
                           {{40, 40, 90}, {40, 40, -200}, {1, 1, 0}},
                           {{40, 40, -60}, {40, 40, -300}, {1, 1, 0}},
                           {{50, 50, -200}, {160, 160, -300}, {1, 1, 0.3}},
                           {{150, 60, -250}, {250, 150, -250}, z},
                           {{240, 150, -240}, {0, 0, -60}, z},
                       },
                       48});
    // 1: a lap round the cube at mid height.
    s.paths.push_back({{
                           {{240, -240, 0}, centre, z},
                           {{240, 0, 20}, centre, z},
                           {{235, 235, 40}, centre, z},
                           {{0, 240, 20}, centre, z},
                           {{-235, 235, 0}, centre, z},
                           {{-240, 0, -20}, centre, z},
                           {{-235, -235, -40}, centre, z},
                           {{0, -240, -20}, centre, z},
                           {{235, -240, 0}, centre, z},
                       },
                       48});
    // 2: a loop through two of the small tunnels that cross the big one the core lights:
    // out along one, round in the gap, back along its twin.
    s.paths.push_back({{
                           {{-270, -120, 0}, {}, z, 0},
                           {{-180, -120, 0}, {}, z, 0},
                           {{0, -120, 0}, {}, z, 0},
                           {{190, -120, 0}, {}, z, 0},
                           {{245, -65, 0}, {}, z, 0},
                           {{258, 0, 0}, {}, z, 0},
                           {{245, 65, 0}, {}, z, 0},
                           {{190, 120, 0}, {}, z, 0},
                           {{0, 120, 0}, {}, z, 0},
                           {{-180, 120, 0}, {}, z, 0},
                           {{-265, 120, 0}, {}, z, 0},
                       },
                       48});
    // 3: high circle above the cube, looking down into it.
    s.paths.push_back({{
                           {{240, 0, 240}, {0, 0, 60}, z},
                           {{230, 230, 245}, {0, 0, 60}, z},
                           {{0, 240, 240}, {0, 0, 60}, z},
                           {{-230, 230, 235}, {0, 0, 60}, z},
                           {{-240, 0, 240}, {0, 0, 60}, z},
                           {{-230, -230, 245}, {0, 0, 60}, z},
                           {{0, -240, 240}, {0, 0, 60}, z},
                           {{230, -230, 235}, {0, 0, 60}, z},
                       },
                       40});
    // 4: the long flight: a slow look from a low corner, through the big tunnel past the
    // core, half a lap round the cube, in again, a turn round the core, down the shaft below.
    s.paths.push_back({{
                           {{-262, -256, -70}, {0, 0, -10}, z},
                           {{-252, -236, -50}, {0, 0, 0}, z},
                           {{-245, -110, 0}, {0, -35, 35}, z},
                           {{-215, -40, 32}, {0, -35, 35}, z},
                           {{-150, -35, 35}, {100, -35, 35}, z},
                           {{0, -38, 38}, {150, -30, 40}, z},
                           {{150, -35, 35}, {300, -30, 40}, z},
                           {{235, -60, 60}, {0, 0, 0}, z},
                           {{240, -220, 90}, {0, 0, 0}, z},
                           {{0, -250, 130}, {0, 0, 0}, z},
                           {{-232, -232, 100}, {0, 0, 0}, z},
                           {{-250, -90, 60}, {0, 0, 20}, z},
                           {{-248, 0, 40}, {0, 0, 40}, z},
                           {{-150, 0, 40}, {0, 0, 30}, z},
                           {{-60, 0, 40}, {0, 0, 0}, z},
                           {{-36, 36, 30}, {0, 0, 0}, z, 0.5},
                           {{0, 50, 10}, {0, 0, 0}, z, 0.4},
                           {{36, 36, -5}, {0, 0, 0}, z, 0.4},
                           {{50, 0, -15}, {0, 0, 0}, z, 0.5},
                           {{36, -36, -15}, {0, 0, -60}, z},
                           {{0, -35, -60}, {0, 40, -300}, {0, 1, 0}},
                           {{0, -30, -160}, {0, 100, -300}, {0, 1, 0}},
                           {{0, -20, -240}, {0, 160, -280}, {0, 1, 0.5}},
                       },
                       64});
    return s;
}

}  // namespace quorvane::meshgen
