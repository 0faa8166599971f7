#pragma once

// Where everything drawn over the picture goes, apart from any drawing: from what a host says
// of its drawable (size, pixel scale, fullscreen) and what the player is doing (paused, the
// overlay asked for), the control bar's targets and marks and the study overlay's lines and
// panels. Positions are the drawable's pixels, top row 0.

#include <string>
#include <string_view>
#include <vector>

#include "player/Controls.h"
#include "player/Overlay.h"

namespace quorvane {

// What a host says of the drawable it is about to draw.
struct ScreenView {
    int width = 0, height = 0;  // in its own pixels
    // Drawable pixels per CSS pixel: the output's scale on the desktop, the canvas's buffer
    // against its CSS size in the page, the frame's height over 540 in the capture.
    double pixelScale = 1.0;
    bool fullscreen = false;
    Insets safeArea;  // in its own pixels; the bar keeps out of it
    friend bool operator==(const ScreenView&, const ScreenView&) = default;
};

// What a button's press would do, which is what its mark shows.
enum class PlayButton { Play, Pause };
enum class FullscreenButton { Enter, Leave };

// The overlay's text at the band's top left, the strip chart of the script and the frame
// times above the bar.
struct OverlayLayout {
    // The heading, then a line per row drawn; a row whose settings do not fit beside it has
    // them on a line of their own, indented.
    std::vector<std::string> lines;
    double textScale = 1.0;  // glyph scale: the pixel scale, smaller where the band is narrow
    double margin = 0.0;
    Box band;  // the picture
    Box textPanel, chart, graph;
    double bottom = 0.0;  // of the chart and the graph, exactly
};
OverlayLayout overlayLayout(const OverlayContent& content, const ScreenView& view);

// The help page: a line per action of the one action table, its keys and gestures first
// ("Left, wheel down", "5 seconds back"), in the table's order.
struct HelpLine {
    std::string inputs;
    std::string action;
};
std::vector<HelpLine> helpLines();
// How a key of the table is written for a person ("Left", "?", "Alt+Enter").
std::string keyLabel(std::string_view key, bool alt);

struct ScreenLayout {
    BarLayout bar;
    PlayButton playButton = PlayButton::Pause;
    FullscreenButton fullscreenButton = FullscreenButton::Enter;
};
ScreenLayout screenLayout(const ScreenView& view, bool paused, bool withExit);

}  // namespace quorvane
