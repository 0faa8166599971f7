#pragma once

// Draws the control bar and the study overlay over the picture as ScreenLayout places them, in
// plain fixed-function GL (the page compiles the same code against its own GL layer), and keeps a
// paused picture so the bar can fade over it without the piece being drawn again. Every call needs
// the current context and leaves the GL state the piece's effects rely on as it found it.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "image/Texture.h"
#include "player/Overlay.h"
#include "player/ScreenLayout.h"

namespace quorvane {

// What the bar shows besides its layout and marks.
struct BarState {
    double opacity = 1.0;
    double time = 0.0;
    // The time under the pointer while it rests on the seek bar or drags it (`dragging`: the
    // playhead follows it).
    std::optional<double> pointedTime;
    bool dragging = false;
    bool overlayShown = false;
    double volume = 1.0;
    bool muted = false;
};

// The marks over the picture besides the bar.
struct MarkState {
    // Pause or play, large in the middle of the band, for a moment after the playing changed.
    double flashOpacity = 0.0;
    bool flashPaused = false;
    // Paused in fullscreen: a small pause mark and the time at the band's top right.
    bool pausedCorner = false;
    double time = 0.0;
    // The volume, for a moment after it changed.
    double levelOpacity = 0.0;
    double volume = 1.0;
    bool muted = false;
};

class HudPainter {
  public:
    HudPainter() = default;
    ~HudPainter();
    HudPainter(const HudPainter&) = delete;
    HudPainter& operator=(const HudPainter&) = delete;

    // Forgets the GL objects without deleting them: for a context that is already gone, or
    // about to be deleted with everything in it.
    void forget();

    // Copies the band of the drawable (as the piece drew it) so drawKeptPicture can show it
    // again.
    void keepPicture(int drawableWidth, int drawableHeight);
    // Clears the drawable and draws the kept band; false (nothing drawn) when none was kept at
    // this size.
    bool drawKeptPicture(int drawableWidth, int drawableHeight);

    void drawBar(const ScreenLayout& layout, const BarState& state, std::span<const double> scenes,
                 const ScreenView& view);
    // The overlay over the band as `layout` places it: the text, the strip chart of `script`
    // and the frame times, with the intervals between frames shown where there are any.
    void drawOverlay(const OverlayLayout& layout, const OverlayContent& content,
                     std::span<const TimelineEntry> script, std::span<const double> scenes,
                     const FrameTimes& frameTimes, const FrameTimes& intervals,
                     const ScreenView& view);

    void drawMarks(const MarkState& marks, const ScreenView& view);
    // The help page over the middle of the band.
    void drawHelp(const std::vector<HelpLine>& lines, const ScreenView& view);

  private:
    bool prepareFont();
    // The storyboard's cell for `t`, its bottom at `bottom`, centred over t on the seek bar.
    void drawPreview(const BarLayout& layout, double t, double bottom, double opacity);

    unsigned fontTexture = 0;
    std::unique_ptr<Texture> storyboard;  // the seek bar's previews, loaded when first shown
    bool storyboardTried = false;
    unsigned pictureTexture = 0;
    int keptWidth = 0, keptHeight = 0;  // the drawable the kept picture was taken from
};

}  // namespace quorvane
