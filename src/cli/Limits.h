#pragma once

// The bounds every program shares: the piece's span and the sizes a frame may be drawn at.
// Usage texts and refusals are built from these, so they cannot disagree with the checks.

#include <cstdio>
#include <string>

namespace quorvane::cli {

// Demo time at which the piece ends; every time a program takes lies in 0..pieceEndTime.
inline constexpr double pieceEndTime = 141.7;

// Each side of a drawn frame (the capture's frames, the page's canvas).
inline constexpr int minFrameSide = 16;
inline constexpr int maxFrameSide = 8192;

// How far a person may shift the sound against the picture, in milliseconds either way.
inline constexpr double maxAudioDelayMs = 500.0;

// A number as a person writes it: 141.7, 60, 0.5.
inline std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// "141.7"
inline std::string pieceEndText() { return numberText(pieceEndTime); }
// "16..8192"
inline std::string frameSideText() {
    return std::to_string(minFrameSide) + ".." + std::to_string(maxFrameSide);
}

}  // namespace quorvane::cli
