#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "piece/Piece.h"
#include "platform/Window.h"
#include "player/Scenes.h"
#include "player/Screen.h"

namespace quorvane::capture {

// Draws frames of the piece into an offscreen OpenGL context of a given size, with the
// player's letterboxed viewport and the piece built once, and the player's study overlay
// over them when asked.
class OffscreenRenderer {
  public:
    OffscreenRenderer();
    ~OffscreenRenderer();

    // False with `error` set when no context or no required extension is available. With a
    // supersample factor N the frames are drawn at N times the size, the band N times the
    // band of width x height; width() and height() are then the size drawn.
    bool open(int width, int height, std::string& error, int supersample = 1);
    // Builds the effects (they load data/ now).
    void buildEffects();
    // Every frame drawn from now on carries the player's study overlay.
    void showOverlay();
    // Makes the next drawFrame(t) show exactly the frame a run from 0 at fps shows at t.
    void seek(double t, double fps);
    // Draws the frame at demo time t and waits for it to finish.
    void drawFrame(double t);
    // The frame just drawn, RGB, top row first.
    void readPixels(std::vector<std::uint8_t>& rgb) const;
    // The frame just drawn as B, G, R, A bytes, bottom row first (see BgraFrame).
    void readBgra(std::vector<std::uint8_t>& bgra) const;
    const std::vector<std::int32_t>& activeRows() const { return piece.activeRows(); }
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }

  private:
    platform::GlWindow window;
    Piece piece;
    SceneList scenes;
    std::unique_ptr<Screen> overlay;  // while the overlay is asked for
    int frameWidth = 0;
    int frameHeight = 0;
};

}  // namespace quorvane::capture
