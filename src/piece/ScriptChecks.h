#pragma once

// What a script of the piece's effects must satisfy, as constant expressions: the demo script
// is checked with them while it compiles, so a row that breaks one never builds.

#include <cstddef>
#include <span>

#include "effects/mesh/MeshEffect.h"
#include "effects/particle/ParticleSceneEffect.h"
#include "effects/simple/ContourSlicesEffect.h"
#include "effects/simple/OrbitTrailsEffect.h"
#include "effects/simple/PictureEffect.h"
#include "effects/surfaces/SurfaceEffect.h"
#include "timeline/TimelineEntry.h"

namespace quorvane::scriptcheck {

// Every row is active for a while inside [0, endTime).
constexpr bool spansFitThePiece(std::span<const TimelineEntry> rows, double endTime) {
    for (const TimelineEntry& r : rows) {
        if (!(0.0 <= r.start && r.start < r.end && r.end <= endTime)) return false;
    }
    return true;
}

// The rows of each instance come in the order they start, so an instance is built from the
// row it plays first.
constexpr bool instancesStartInOrder(std::span<const TimelineEntry> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const bool sameInstance =
                rows[i].type == rows[j].type && rows[i].instance == rows[j].instance;
            if (sameInstance && rows[j].start < rows[i].start) return false;
        }
    }
    return true;
}

constexpr bool isNamed(SurfaceTexture t) {
    switch (t) {
        case SurfaceTexture::None:
        case SurfaceTexture::Simple1:
        case SurfaceTexture::Obr2:
        case SurfaceTexture::AlphaBar3:
        case SurfaceTexture::Stars4:
        case SurfaceTexture::Fractal5:
        case SurfaceTexture::Simple6:
        case SurfaceTexture::EnvMap7:
        case SurfaceTexture::Obr8:
        case SurfaceTexture::Circles1:
        case SurfaceTexture::Ktex:
        case SurfaceTexture::Concentric5:
        case SurfaceTexture::Circles2:
        case SurfaceTexture::Distorted:
            return true;
    }
    return false;
}

// The row's settings word, argument and file are what its type reads: a settings word holds
// only the bits of the type's named form, each with a value that has a name; a file exactly
// for meshes and pictures; an argument only for the types that take one.
constexpr bool settingsFitType(const TimelineEntry& r) {
    const bool takesFile = r.type == EffectType::MeshFlight || r.type == EffectType::Picture;
    if (takesFile != (r.fileName != nullptr)) return false;
    if (takesFile && r.fileName[0] == '\0') return false;
    switch (r.type) {
        case EffectType::SlidingOverlay:
        case EffectType::Fade:
        case EffectType::Credits:
            return r.argument == 0 && r.settings == 0;
        case EffectType::ParticleScene: {
            // argument: the system in the low byte, warm-up steps above it
            const auto s = ParticleSceneSettings::unpack(r.settings);
            return r.argument >= 0 && s.pack() == r.settings &&
                   static_cast<int>(s.cameraPath) <=
                       static_cast<int>(SceneCameraPath::InsideTilted) &&
                   static_cast<int>(s.drawMode) <= static_cast<int>(DrawMode::Bars);
        }
        case EffectType::MeshFlight: {
            const auto s = MeshSettings::unpack(r.settings);
            return r.argument == 0 && s.pack() == r.settings && s.fieldOfView > 0 &&
                   s.fieldOfView < 180;
        }
        case EffectType::ContourSlices: {
            const auto s = ContourSlicesSettings::unpack(r.settings);
            const auto grid = ContourSlicesGrid::unpack(static_cast<std::uint32_t>(r.argument));
            return s.pack() == r.settings && grid.pack() == r.argument;
        }
        case EffectType::Picture:
            return r.argument == 0 && PictureSettings::unpack(r.settings).pack() == r.settings;
        case EffectType::OrbitTrails: {
            // argument: the orbit recipe
            const auto s = OrbitTrailsSettings::unpack(r.settings);
            return r.argument >= 0 && r.argument <= 2 && s.pack() == r.settings &&
                   (s.colorMode == TrailColorMode::Solid || s.colorMode == TrailColorMode::Ramp);
        }
        case EffectType::ImplicitSurfaces: {
            const auto s = SurfaceSettings::unpack(r.settings);
            return r.argument == 0 && s.pack() == r.settings &&
                   static_cast<int>(s.surfaceIndex) < surfaceCount && isNamed(s.texture0) &&
                   isNamed(s.texture1);
        }
    }
    return false;  // not one of the nine types
}

constexpr bool everyRowFitsItsType(std::span<const TimelineEntry> rows) {
    for (const TimelineEntry& r : rows) {
        if (!settingsFitType(r)) return false;
    }
    return true;
}

}  // namespace quorvane::scriptcheck
