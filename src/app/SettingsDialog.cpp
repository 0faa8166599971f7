/*
 * Keeps the choices made in the settings dialog and translates between list positions and values.
 * doModal() resets the choices, lists the monitors, builds the content and passes this object to
 * the platform's dialog, whose selections arrive through the handlers. displaySettings() then
 * gives the result, so it is read after doModal() has returned.
 */
#include "app/SettingsDialog.h"

#include <array>
#include <string>

#include "piece/Piece.h"
#include "platform/Window.h"
#include "player/Banner.h"
#include "quorvane/Version.h"

namespace quorvane {

namespace {

struct Resolution {
    const char* text;
    int width, height;
};

// "desktop" is the display's own size, found when the window opens (0 x 0 until then).
constexpr std::array<Resolution, 6> resolutions{{
    {"640 x 480", 640, 480},
    {"800 x 600", 800, 600},
    {"1024 x 768", 1024, 768},
    {"desktop", 0, 0},
    {"1280 x 720", 1280, 720},
    {"1920 x 1080", 1920, 1080},
}};

struct ColorDepth {
    const char* text;
    int bits;
};

// The first entry is the default, here and in the resolutions; reordering either table changes
// what the dialog opens with.
constexpr std::array<ColorDepth, 3> colorDepths{{{"32 bpp", 32}, {"24 bpp", 24}, {"16 bpp", 16}}};

}  // namespace

// The choices and the monitor list must be ready before content() reads them. Clearing the list
// first keeps a second call from adding the monitors twice.
platform::DialogResult SettingsDialog::doModal() {
    initDialog();
    monitors.clear();
    const std::vector<platform::Monitor> found = platform::listMonitors();
    for (std::size_t i = 0; i < found.size(); ++i) {
        monitors.push_back(std::to_string(i) + ": " + std::to_string(found[i].pixelWidth) + " x " +
                           std::to_string(found[i].pixelHeight));
    }
    return platform::runSettingsDialog(content(), *this);
}

void SettingsDialog::initDialog() {
    windowed = false;
    width = resolutions[0].width;
    height = resolutions[0].height;
    colorDepth = colorDepths[0].bits;
    display = 0;
}

platform::SettingsDialogContent SettingsDialog::content() const {
    platform::SettingsDialogContent c;
    c.title = pieceTitle;
    // The template's places, in dialog units.
    c.size = {0, 0, 234, 58};
    c.runCaption = "Run";
    c.runRect = {177, 20, 50, 14};
    c.closeCaption = "Close";
    c.closeRect = {177, 38, 50, 14};
    c.resolutions.rect = {57, 20, 65, 14};
    c.banner = {bannerWidth, bannerHeight, bannerRgb};
    c.bannerRect = {0, 0, 234, 20};
    c.colorDepths.rect = {129, 20, 41, 14};
    c.modeRect = {7, 20, 43, 12};
    c.versionText = std::string("version ") + version;
    c.versionRect = {95, 41, 67, 10};

    for (std::size_t i = 0; i < resolutions.size(); ++i) {
        c.resolutions.entries.emplace_back(resolutions[i].text);
        // The selection is found by value, so it follows the stored size: 640 and 480 select entry
        // 0.
        if (resolutions[i].width == width && resolutions[i].height == height) {
            c.resolutions.selected = static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < colorDepths.size(); ++i) {
        c.colorDepths.entries.emplace_back(colorDepths[i].text);
        if (colorDepths[i].bits == colorDepth) c.colorDepths.selected = static_cast<int>(i);
    }
    // Below the mode button, left of the version, where the template has room.
    c.displays.rect = {7, 38, 83, 14};
    // With a single monitor there is nothing to choose: the list stays empty and display keeps its
    // 0.
    if (monitors.size() > 1) {
        c.displays.entries = monitors;
        c.displays.selected = display;
    }
    c.modeCaption = modeCaption();
    c.modeChecked = windowed;
    return c;
}

void SettingsDialog::resolutionSelected(int index) {
    // An index outside the table, such as -1 for no selection, leaves the earlier choice standing.
    // The check comes before the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(resolutions.size())) return;
    width = resolutions[static_cast<std::size_t>(index)].width;
    height = resolutions[static_cast<std::size_t>(index)].height;
}

void SettingsDialog::colorDepthSelected(int index) {
    if (index < 0 || index >= static_cast<int>(colorDepths.size())) return;
    colorDepth = colorDepths[static_cast<std::size_t>(index)].bits;
}

void SettingsDialog::modeToggled(bool checked) { windowed = checked; }

void SettingsDialog::displaySelected(int index) {
    // Checked against the monitors found by doModal(), so the stored number was valid when the
    // dialog opened.
    if (index < 0 || index >= static_cast<int>(monitors.size())) return;
    display = index;
}

std::string SettingsDialog::modeCaption() const { return windowed ? "window_ed" : "fullscr_een"; }

// The dialog keeps the mode as windowed, the settings as fullscreen, hence the negation. "desktop"
// passes through as 0 x 0, and fields the dialog does not offer keep their defaults.
DisplaySettings SettingsDialog::displaySettings() const {
    DisplaySettings s;
    s.fullscreen = !windowed;
    s.width = width;
    s.height = height;
    s.colorDepth = colorDepth;
    s.display = display;
    return s;
}

}  // namespace quorvane
