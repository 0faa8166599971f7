#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "player/HudDrawing.h"
#include "player/Overlay.h"
#include "player/Scenes.h"
#include "timeline/Sequencer.h"

namespace quorvane::capture {

// Draws frames of the piece into an offscreen OpenGL context of a given size, with the
// player's letterboxed viewport and one set of effects built from the demo script.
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
    void showOverlay() { overlay = true; }
    // Makes the next drawFrame(t) show exactly the frame a run from 0 at fps shows at t.
    void seek(double t, double fps);
    // Draws the frame at demo time t and waits for it to finish.
    void drawFrame(double t);
    // The frame just drawn, RGB, top row first.
    void readPixels(std::vector<std::uint8_t>& rgb) const;
    // The frame just drawn as B, G, R, A bytes, bottom row first (see BgraFrame).
    void readBgra(std::vector<std::uint8_t>& bgra) const;
    const std::vector<std::int32_t>& activeRows() const { return sequencer.getActiveRows(); }
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }

  private:
    platform::GlWindow window;
    Sequencer sequencer;
    bool built = false;
    bool overlay = false;
    SceneList scenes;
    FrameTimes frameTimes;
    HudPainter hud;
    int frameWidth = 0;
    int frameHeight = 0;
};

}  // namespace quorvane::capture
