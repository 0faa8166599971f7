// quorvane-meshgen OUTDIR: builds, lights and writes rcube23.rad and rcube20.rad.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "Space.h"
#include "cli/CommandLine.h"

using namespace quorvane::meshgen;

namespace {

constexpr double minClearance = 8.0;       // the near plane (3) with its corners at a wide angle
constexpr double maxViewDistance = 880.0;  // inside the far plane (900)
constexpr double widestView = 91.0;        // widest vertical field of view the script uses
constexpr double aspect = 2.0;             // the letterboxed band

// Checks that the eye keeps its distance from every wall and that all it sees lies within
// the far plane. Prints the problems; returns whether the path is good.
bool checkPath(const Space& space, int index, const std::vector<Key>& keys) {
    bool good = true;
    double nearest = 1e9;
    V3 nearestAt;
    double farthest = 0.0;
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        // The stretch between two keys is sampled too, at 0/16 to 15/16 of the way, since the eye
        // can pass nearer to a wall there than at either key.
        for (int s = 0; s < 16; ++s) {
            const V3 p = lerp(keys[k].position, keys[k + 1].position, s / 16.0);
            // The search stops at 60, so a nearest value of 60 means that far or farther; the
            // radius has to stay above minClearance for the test below to work.
            const double c = space.scene.clearance(p, 60.0);
            if (c < nearest) {
                nearest = c;
                nearestAt = p;
            }
        }
    }
    // Dividing by 360 halves the angle as it turns degrees into radians: 91 degrees gives tan(45.5
    // degrees), about 1.018, the half height of the view at depth 1.
    const double th = std::tan(widestView * std::numbers::pi / 360.0);
    for (const Key& key : keys) {
        V3 right, up, back;
        cameraAxes(key.orientation, right, up, back);
        if (!std::isfinite(back.x + up.x + right.x)) good = false;
        // A 5 by 5 fan of rays per key: j / 2 and i / 2 run from -1 to 1 in steps of 0.5, so the
        // outermost rays lie on the edges and corners of the view.
        for (int j = -2; j <= 2; ++j) {
            for (int i = -2; i <= 2; ++i) {
                const V3 d =
                    normalize(-back + up * (th * j / 2.0) + right * (th * aspect * i / 2.0));
                double t = 0.0;
                const int hit = space.scene.trace(key.position, d, 1e9, -1, &t);
                // Both negative results count as an escape: -2 when the ray leaves the grid, and
                // -1 when the eye is inside a filled cell.
                if (hit < 0) {
                    // Printed only while the path still counts as good, so one bad path does not
                    // print a line for each of its rays.
                    if (good) {
                        std::fprintf(stderr, "%s path %d: a view ray escapes the space\n",
                                     space.fileName.c_str(), index);
                    }
                    good = false;
                } else {
                    // The far plane cuts by depth along the view direction, not by distance along
                    // the ray, so t is projected onto -back. A corner ray that travels 1000
                    // reaches a depth of only about 400.
                    farthest = std::max(farthest, t * dot(d, -back));
                }
            }
        }
    }
    std::printf(
        "  path %d: %zu keys, %.0f long, nearest wall %.1f, farthest seen %.0f\n", index,
        keys.size(),
        [&] {
            double l = 0;
            for (std::size_t k = 1; k < keys.size(); ++k)
                l += length(keys[k].position - keys[k - 1].position);
            return l;
        }(),
        nearest, farthest);
    if (nearest < minClearance) {
        std::fprintf(stderr, "%s path %d comes within %.1f of a wall at (%.0f, %.0f, %.0f)\n",
                     space.fileName.c_str(), index, nearest, nearestAt.x, nearestAt.y, nearestAt.z);
        good = false;
    }
    if (farthest > maxViewDistance) {
        std::fprintf(stderr, "%s path %d sees %.0f far, past the far plane\n",
                     space.fileName.c_str(), index, farthest);
        good = false;
    }
    return good;
}

constexpr const char* usage =
    "usage: quorvane-meshgen OUTDIR [-v]\n"
    "\n"
    "Builds, lights and writes rcube23.rad and rcube20.rad into OUTDIR (the same bytes on every\n"
    "run).\n"
    "\n"
    "  -v, --verbose  print every camera path's clearance and view distance\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

// Each space is built, checked, baked and written before the next one starts. A failed path check
// or too many triangles does not stop the writing; it only turns the exit code into a failure at
// the end.
int main(int argc, char** argv) {
    quorvane::cli::CommandLine line("quorvane-meshgen", usage, {{"verbose", 'v'}});
    if (const auto code = line.parse(argc, argv)) return *code;
    // The verbose switch is the only option declared above, so any given option is taken to be it.
    // A second option would need a test by name here.
    const bool verbose = !line.given().empty();
    if (line.operands().size() != 1) {
        return line.refuse(line.operands().empty() ? "no output folder: give OUTDIR (see --help)"
                                                   : "one output folder only (see --help)");
    }
    const std::filesystem::path dir = line.operands().front();
    std::error_code error;
    // With the error code passed in, a path that cannot be examined yields false instead of an
    // exception and is refused like a missing folder.
    if (!std::filesystem::is_directory(dir, error)) {
        return line.refuse("cannot write rcube23.rad and rcube20.rad: " + dir.string() +
                           " is not a folder");
    }
    bool good = true;
    for (auto make : {makeRcube23, makeRcube20}) {
        const auto start = std::chrono::steady_clock::now();
        Space space = make();
        std::printf("%s: %zu elements\n", space.fileName.c_str(), space.scene.elements().size());
        std::vector<std::vector<Key>> keys;
        for (std::size_t p = 0; p < space.paths.size(); ++p) {
            std::vector<double> at;
            // The keys are appended in path order, so keys[p] belongs to space.paths[p] when both
            // go to bakeSpace().
            keys.push_back(makeCameraPath(space.paths[p].points, space.paths[p].keyCount, &at));
            if (verbose) {
                std::printf("  path %zu passes its points at", p);
                for (double v : at) std::printf(" %.2f", v);
                std::printf("\n");
            }
            // The &= calls checkPath() even after an earlier failure, so every path gets its
            // report; && would skip the rest.
            good &= checkPath(space, static_cast<int>(p), keys.back());
        }
        const BakedMesh mesh = bakeSpace(space, keys);
        const std::filesystem::path file = dir / space.fileName;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(mesh.bytes.data()),
                  static_cast<std::streamsize>(mesh.bytes.size()));
        out.close();
        // Tested after close(), because buffered bytes may fail only when they are flushed. The
        // one test also covers a failed open or write, and it ends the run before any later space
        // is built.
        if (!out) return line.fail("cannot write " + file.string());
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %d triangles, %d vertices, %zu bytes, %.1f s\n", space.fileName.c_str(),
                    mesh.triangleCount, mesh.vertexCount, mesh.bytes.size(), secs);
        if (mesh.triangleCount > 60000) {
            std::fprintf(stderr, "%s has more than 60000 triangles\n", space.fileName.c_str());
            good = false;
        }
    }
    return good ? quorvane::cli::exitDone : quorvane::cli::exitFailed;
}
