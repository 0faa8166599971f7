#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::platform {

// A control's place in dialog units (the template's coordinates).
struct DialogRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct DialogPicture {
    int width = 0;
    int height = 0;
    const std::uint8_t* rgb = nullptr;  // width * height RGB triples, top row first
};

// A choice list: its entries and the one selected at the start.
struct DialogList {
    std::vector<std::string> entries;
    int selected = 0;
    DialogRect rect;
};

// Everything the settings dialog shows. Captions may carry one `_` before a mnemonic letter.
struct SettingsDialogContent {
    std::string title;
    DialogRect size;  // width and height of the dialog
    DialogPicture banner;
    DialogRect bannerRect;
    std::string runCaption;
    DialogRect runRect;
    std::string closeCaption;
    DialogRect closeRect;
    DialogList resolutions;
    DialogList colorDepths;
    // The monitors; the list is shown only when there is more than one.
    DialogList displays;
    std::string modeCaption;
    bool modeChecked = false;
    DialogRect modeRect;
    std::string versionText;
    DialogRect versionRect;
};

// What the dialog reports while it is open; the state behind it belongs to the receiver.
class SettingsDialogEvents {
  public:
    virtual ~SettingsDialogEvents() = default;
    virtual void resolutionSelected(int index) = 0;
    virtual void colorDepthSelected(int index) = 0;
    virtual void modeToggled(bool checked) = 0;
    virtual void displaySelected(int index) = 0;
    // The mode button's caption after a toggle.
    virtual std::string modeCaption() const = 0;
};

enum class DialogResult {
    Run,
    Close,        // Close, Esc or the window manager's close
    Unavailable,  // no display to show it on
    NoSeat,       // a display with no keyboard and no pointer: nobody could answer it
};

// Pixels per dialog unit, horizontally and vertically (an 8-point dialog font).
constexpr double dialogUnitX = 1.5;
constexpr double dialogUnitY = 1.625;

// Shows the dialog modally (GTK 3) until Run, Close or Esc. GTK is started here and used for
// nothing else; the dialog is gone from the screen when this returns.
DialogResult runSettingsDialog(const SettingsDialogContent& content, SettingsDialogEvents& events);

}  // namespace quorvane::platform
