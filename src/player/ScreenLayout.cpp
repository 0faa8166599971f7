#include "player/ScreenLayout.h"

#include <algorithm>

#include "player/FontAtlas.h"

namespace quorvane {

namespace {

double textWidth(std::size_t characters, double scale) {
    return static_cast<double>(characters) * fontAtlasAdvance * scale;
}

}  // namespace

OverlayLayout overlayLayout(const OverlayContent& content, const ScreenView& view) {
    OverlayLayout o;
    const double px = view.pixelScale;
    const BarLayout l = barLayout(view.width, view.height, px, false);
    const Box& band = l.band;
    o.band = band;
    o.margin = 8 * px;
    const double margin = o.margin;

    const double room = band.width - 4 * margin;
    o.lines.push_back(content.heading());
    for (const OverlayRow& row : content.rows) {
        std::string line = OverlayContent::line(row);
        if (textWidth(line.size(), px) <= room) {
            o.lines.push_back(std::move(line));
        } else {
            o.lines.push_back(OverlayContent::rowPart(row));
            o.lines.push_back("  " + OverlayContent::settingsPart(row));
        }
    }
    std::size_t longest = 0;
    for (const std::string& line : o.lines) longest = std::max(longest, line.size());
    o.textScale = px;
    if (textWidth(longest, o.textScale) > room) {
        o.textScale = room / (static_cast<double>(longest) * fontAtlasAdvance);
    }
    const double lh = fontAtlasLineHeight * o.textScale;
    o.textPanel = {band.x + margin, band.y + margin, textWidth(longest, o.textScale) + 2 * margin,
                   lh * static_cast<double>(o.lines.size()) + margin};

    const double chartBottom = l.bar.y - margin;
    const double chartHeight = std::min(band.height * 0.3, 186.0 * px);
    const double chartTop = chartBottom - chartHeight;
    o.bottom = chartBottom;
    o.chart = {band.x + margin, chartTop, band.width * 0.7 - 2 * margin, chartHeight};
    o.graph = {band.x + band.width * 0.7, chartTop, band.width * 0.3 - margin, chartHeight};
    return o;
}

ScreenLayout screenLayout(const ScreenView& view, bool paused, bool withExit) {
    ScreenLayout s;
    s.bar = barLayout(view.width, view.height, view.pixelScale, withExit);
    s.playButton = paused ? PlayButton::Play : PlayButton::Pause;
    s.fullscreenButton = view.fullscreen ? FullscreenButton::Leave : FullscreenButton::Enter;
    return s;
}

}  // namespace quorvane
