/*
 * Turns timeline rows and a moment in time into the words and numbers of the study overlay.
 * overlayContent finds the scene that holds t and makes an OverlayRow for each drawn row;
 * rowSettings reads that row's argument and settings word by its effect type, with small helpers
 * for names, colours and files. heading, rowPart and settingsPart format the result later without
 * going back to the script. FrameTimes stands apart: a ring of recent frame durations.
 */
#include "player/Overlay.h"

#include <cstdio>
#include <cstring>

#include "effects/mesh/MeshEffect.h"
#include "effects/particle/ParticleSceneEffect.h"
#include "effects/simple/ContourSlicesEffect.h"
#include "effects/simple/OrbitTrailsEffect.h"
#include "effects/simple/PictureEffect.h"
#include "effects/surfaces/SurfaceEffect.h"

namespace quorvane {

namespace {

std::string number(long value) { return std::to_string(value); }

// The hash, six hex digits and the terminator fill the eight bytes exactly: components 18, 52 and
// 86 give #123456.
std::string colour(PackedColor c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

// "data/rcube20.rad" -> "rcube20.rad"
std::string fileName(const char* path) {
    if (!path) return "-";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const char* cameraName(SceneCameraPath path) {
    switch (path) {
        case SceneCameraPath::Orbit:
            return "orbit";
        case SceneCameraPath::Front:
            return "front";
        case SceneCameraPath::Inside:
            return "inside";
        case SceneCameraPath::InsideTilted:
            return "inside tilted";
    }
    // Reached only by a value outside the enumerators, which an enum can hold after a cast.
    return "?";
}

const char* drawModeName(DrawMode mode) {
    switch (mode) {
        case DrawMode::Sprites:
            return "sprites";
        case DrawMode::Streaks:
            return "streaks";
        case DrawMode::GradedStreaks:
            return "graded streaks";
        case DrawMode::Bars:
            return "bars";
    }
    return "?";
}

// System 0 and each number not listed share the last name, so an unknown system also reads as
// quadrupole.
const char* particleSystemName(int system) {
    switch (system) {
        case 1:
            return "dipole";
        case 2:
            return "stream";
        case 3:
            return "duffing";
        case 4:
            return "narrow stream";
        default:
            return "quadrupole";
    }
}

const char* surfaceName(SurfaceShape shape) {
    static const char* const names[] = {"noisy blobs",   "ring cluster",        "quaternion julia",
                                        "cube blobs",    "spinning cube blobs", "carved cube",
                                        "power surface", "box cluster"};
    // The enum's value is the index, so the names must stay in the order of SurfaceShape; a value
    // past the eighth gives "none".
    const auto i = static_cast<std::size_t>(shape);
    return i < std::size(names) ? names[i] : "none";
}

std::string textureName(SurfaceTexture texture) {
    const auto i = static_cast<std::size_t>(texture);
    return i < std::size(surfaceTextureFiles) ? fileName(surfaceTextureFiles[i]) : "-";
}

}  // namespace

std::vector<NamedSetting> rowSettings(const TimelineEntry& row) {
    switch (row.type) {
        case EffectType::ParticleScene: {
            const auto s = ParticleSceneSettings::unpack(row.settings);
            // The argument packs two numbers, the system in the low byte and the warm-up above it:
            // 16384 is 0x4000, so system 0 (quadrupole) and warm-up 64.
            return {{"system", particleSystemName(static_cast<int>(row.argument & 0xFF))},
                    {"warm-up", number(static_cast<long>(row.argument >> 8))},
                    {"camera", cameraName(s.cameraPath)},
                    {"draw", drawModeName(s.drawMode)},
                    {"colour", colour(s.color)}};
        }
        case EffectType::MeshFlight: {
            const auto s = MeshSettings::unpack(row.settings);
            return {{"file", fileName(row.fileName)},
                    {"path", number(s.pathIndex)},
                    {"fov", number(s.fieldOfView)}};
        }
        case EffectType::ContourSlices: {
            const auto grid = ContourSlicesGrid::unpack(static_cast<std::uint32_t>(row.argument));
            const auto s = ContourSlicesSettings::unpack(row.settings);
            return {{"grid", number(grid.columns) + "x" + number(grid.rows)},
                    {"slices", number(grid.slices)},
                    {"camera", number(s.camera)},
                    {"colour", colour(s.lineColor)}};
        }
        case EffectType::Picture:
            return {{"file", fileName(row.fileName)},
                    {"tint", colour(PictureSettings::unpack(row.settings).tint)}};
        case EffectType::OrbitTrails: {
            const auto s = OrbitTrailsSettings::unpack(row.settings);
            return {{"recipe", number(static_cast<long>(row.argument))},
                    {"colour", colour(s.color)},
                    {"colours", s.colorMode == TrailColorMode::Ramp ? "ramp" : "solid"}};
        }
        case EffectType::ImplicitSurfaces: {
            const auto s = SurfaceSettings::unpack(row.settings);
            return {{"surface", surfaceName(s.surfaceIndex)},
                    {"camera", number(s.cameraPath)},
                    {"texture 0", textureName(s.texture0) + " gen " + number(s.texGen0)},
                    {"texture 1", textureName(s.texture1) + " gen " + number(s.texGen1)}};
        }
        default: {
            // Fades, the sliding overlay and the credits have only their value's ramp.
            char ramp[48];
            std::snprintf(ramp, sizeof ramp, "%.2f-%.2f", row.from, row.to);
            return {{"value", ramp}};
        }
    }
}

std::string OverlayContent::heading() const {
    char text[96];
    // Scene 0 means that no scene has started by this time, so there is no start to report.
    if (scene > 0) {
        std::snprintf(text, sizeof text, "%.1f s  scene %d/%d from %.1f s", time, scene, sceneCount,
                      sceneStart);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", time);
    }
    return text;
}

std::string OverlayContent::rowPart(const OverlayRow& row) {
    char text[96];
    // Fixed widths line up the columns of successive rows; a type name longer than 15 characters
    // pushes the rest right, and snprintf cuts the text at 95 characters.
    std::snprintf(text, sizeof text, "%2d  %-15s %5.1f-%5.1f  layer %2d", static_cast<int>(row.row),
                  row.typeName, row.start, row.end, static_cast<int>(row.layer));
    return text;
}

std::string OverlayContent::settingsPart(const OverlayRow& row) {
    std::string text;
    // Each setting brings its own two leading spaces, so this part joins straight onto rowPart.
    for (const NamedSetting& s : row.settings) text += "  " + s.name + " " + s.value;
    return text;
}

OverlayContent overlayContent(std::span<const TimelineEntry> script, const SceneList& scenes,
                              double t, const std::vector<std::int32_t>& drawnRows) {
    OverlayContent c;
    c.time = t;
    const std::vector<double>& starts = scenes.starts();
    c.sceneCount = static_cast<int>(starts.size());
    // The starts are sorted, so the last one not after t is the current scene and the loop can
    // stop at the first later one. With starts 0, 6, 12 and 15, both t = 12 and t = 13 give scene
    // 3 from 12.0.
    for (std::size_t i = 0; i < starts.size() && starts[i] <= t; ++i) {
        c.scene = static_cast<int>(i) + 1;
        c.sceneStart = starts[i];
    }
    for (const std::int32_t i : drawnRows) {
        if (i < 0 || static_cast<std::size_t>(i) >= script.size()) continue;
        const TimelineEntry& row = script[static_cast<std::size_t>(i)];
        // The type name is kept as a bare pointer and printed with %s, so it must be terminated
        // and outlive the content.
        c.rows.push_back(
            {i, effectTypeName(row.type).data(), row.start, row.end, row.layer, rowSettings(row)});
    }
    return c;
}

void FrameTimes::add(double milliseconds) {
    // In a full ring the slot to write is also the oldest time. After 241 calls slot 0 holds the
    // newest, next is 1, count stays 240, and at(0) reads slot 1.
    times[next] = milliseconds;
    next = (next + 1) % capacity;
    if (count < capacity) ++count;
}

}  // namespace quorvane
