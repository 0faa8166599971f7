#pragma once

#include "gl/Extensions.h"

namespace quorvane {

// A framebuffer of the piece's own, so the picture is drawn at one size and shown at another:
// the band is copied onto the window's band, scaled smoothly with its shape kept. Every call
// needs the context current; nothing here touches OpenGL from a destructor.
class ScaledFrame {
  public:
    // Fetches the framebuffer entry points (GL_ARB_framebuffer_object, core since OpenGL 3.0).
    // False when the driver offers none; the picture is then drawn at the window's size.
    static bool loadEntryPoints(ProcResolver resolve);

    // A colour and a depth buffer of width x height (the depth with `depthBits` bits, 24 where
    // that is refused), made the target of drawing. Keeps the buffers when the size is
    // already that. False when the driver cannot make them.
    bool bind(int width, int height, int depthBits);
    // Back to the window's framebuffer: clears it black and copies the band of this frame
    // onto the band of a windowWidth x windowHeight window.
    void present(int windowWidth, int windowHeight);
    // Deletes the buffers; called while the context is still current.
    void release();

    int width() const { return frameWidth; }
    int height() const { return frameHeight; }

  private:
    unsigned framebuffer = 0;
    unsigned colorBuffer = 0;
    unsigned depthBuffer = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int frameDepthBits = 0;
};

}  // namespace quorvane
