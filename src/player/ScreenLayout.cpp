/*
 * Works out where the overlay and the bar go and what the help says, without drawing. The
 * overlay's text hangs from the top of the band while its two charts stand side by side above the
 * bar, with sizes in drawable pixels that follow the view's pixelScale. The help is built from the
 * same binding tables that are declared for keys and gestures, so a new binding shows up in it
 * without a change here.
 */
#include "player/ScreenLayout.h"

#include <algorithm>

#include "player/Actions.h"
#include "player/FontAtlas.h"

namespace quorvane {

namespace {

// Every character takes the same advance, so a count is enough to measure a line.
double textWidth(std::size_t characters, double scale) {
    return static_cast<double>(characters) * fontAtlasAdvance * scale;
}

}  // namespace

OverlayLayout overlayLayout(const OverlayContent& content, const ScreenView& view) {
    OverlayLayout o;
    const double px = view.pixelScale;
    // Laid out only for its band and its top edge, which the charts stay clear of; the exit button
    // plays no part in that, hence false.
    const BarLayout l = barLayout(view.width, view.height, px, false, view.safeArea);
    const Box& band = l.band;
    o.band = band;
    o.margin = 8 * px;
    const double margin = o.margin;

    // Four margins: one outside the text panel and one inside it, on either side. Text as wide as
    // the room makes a panel that ends one margin short of the band's right edge.
    const double room = band.width - 4 * margin;
    o.lines.push_back(content.heading());
    for (const OverlayRow& row : content.rows) {
        std::string line = OverlayContent::line(row);
        // Measured at full size. A row that is too long is first split in two, its settings
        // indented below, before any text is made smaller.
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
    // If even the split lines are too wide, the whole text shrinks until the longest just fits:
    // one twice as wide as the room halves the scale. The line height below uses the reduced scale
    // too.
    if (textWidth(longest, o.textScale) > room) {
        o.textScale = room / (static_cast<double>(longest) * fontAtlasAdvance);
    }
    const double lh = fontAtlasLineHeight * o.textScale;
    o.textPanel = {band.x + margin, band.y + margin, textWidth(longest, o.textScale) + 2 * margin,
                   lh * static_cast<double>(o.lines.size()) + margin};

    const double chartBottom = l.bar.y - margin;
    // At a pixelScale of 1, a band 500 high gives charts of 150, and one 1000 high stops at 186.
    const double chartHeight = std::min(band.height * 0.3, 186.0 * px);
    const double chartTop = chartBottom - chartHeight;
    o.bottom = chartBottom;
    // In a band 1000 wide from 0 with a margin of 8, the chart runs from 8 to 692 and the graph
    // from 700 to 992.
    o.chart = {band.x + margin, chartTop, band.width * 0.7 - 2 * margin, chartHeight};
    o.graph = {band.x + band.width * 0.7, chartTop, band.width * 0.3 - margin, chartHeight};
    return o;
}

namespace {

// helpLines also finds an action's line by this text, so two actions need different words to get
// lines of their own. The 5 in the seek texts is written out and has to follow seekStep by hand.
const char* actionText(Action action) {
    switch (action) {
        case Action::TogglePause:
            return "pause and resume";
        case Action::SeekBack:
            return "5 seconds back";
        case Action::SeekForward:
            return "5 seconds on";
        case Action::PreviousScene:
            return "previous scene";
        case Action::NextScene:
            return "next scene";
        case Action::Home:
            return "back to the start";
        case Action::ToggleFullscreen:
            return "fullscreen on and off";
        case Action::ToggleOverlay:
            return "the study overlay";
        case Action::VolumeUp:
            return "louder";
        case Action::VolumeDown:
            return "softer";
        case Action::ToggleMute:
            return "mute and unmute";
        case Action::ToggleLoop:
            return "loop on and off";
        case Action::ToggleHelp:
            return "this help";
        case Action::Exit:
            return "end";
    }
    return "";
}

const char* gestureText(Gesture gesture) {
    switch (gesture) {
        case Gesture::Click:
            return "click";
        case Gesture::DoubleClick:
            return "double-click";
        case Gesture::WheelUp:
            return "wheel up";
        case Gesture::WheelDown:
            return "wheel down";
        case Gesture::Tap:
            return "tap";
    }
    return "";
}

}  // namespace

std::string keyLabel(std::string_view key, bool alt) {
    static constexpr struct {
        std::string_view name, label;
    } labels[] = {{"ArrowLeft", "Left"}, {"ArrowRight", "Right"}, {"ArrowUp", "Up"},
                  {"ArrowDown", "Down"}, {"PageUp", "Page Up"},   {"PageDown", "Page Down"},
                  {"Slash", "?"},        {"Escape", "Esc"}};
    std::string_view label = key;
    for (const auto& l : labels) {
        if (l.name == key) label = l.label;
    }
    // "KeyI" is the I key.
    if (label.size() == 4 && label.starts_with("Key")) label.remove_prefix(3);
    // "ArrowUp" with alt becomes "Alt+Up"; a name that is neither in the table nor "Key" and one
    // character, such as "Enter", stays as it is.
    std::string text = alt ? "Alt+" : "";
    text.append(label.data(), label.size());
    return text;
}

std::vector<HelpLine> helpLines() {
    std::vector<HelpLine> lines;
    // Finds the action's line or adds one at the end. The reference is good only until the next
    // line is added, as the vector may move; the loops below use it at once.
    const auto lineFor = [&](Action action) -> HelpLine& {
        for (HelpLine& line : lines) {
            if (line.action == actionText(action)) return line;
        }
        return lines.emplace_back(HelpLine{"", actionText(action)});
    };
    const auto add = [](HelpLine& line, const std::string& input) {
        line.inputs += (line.inputs.empty() ? "" : ", ") + input;
    };
    for (const KeyBinding& binding : keyBindings) {
        add(lineFor(binding.action), keyLabel(binding.key, binding.needsAlt));
    }
    // After the keys, so a line lists its keys before its gestures, and an action with gestures
    // alone comes last.
    for (const GestureBinding& binding : gestureBindings) {
        add(lineFor(binding.action), gestureText(binding.gesture));
    }
    return lines;
}

ScreenLayout screenLayout(const ScreenView& view, bool paused, bool withExit) {
    ScreenLayout s;
    s.bar = barLayout(view.width, view.height, view.pixelScale, withExit, view.safeArea);
    // The buttons show what a press will do, not the present state: a paused piece shows Play.
    s.playButton = paused ? PlayButton::Play : PlayButton::Pause;
    s.fullscreenButton = view.fullscreen ? FullscreenButton::Leave : FullscreenButton::Enter;
    return s;
}

}  // namespace quorvane
