#pragma once

#include <string>
#include <vector>

#include "platform/SettingsDialogView.h"
#include "player/DisplaySettings.h"

namespace quorvane {

// The settings dialog's state: the resolution, colour depth, mode and monitor the user picks.
// The GTK view only reports events to it; tests drive it directly.
class SettingsDialog final : public platform::SettingsDialogEvents {
  public:
    // Sets the defaults (fullscreen, 640 x 480, 32 bits, the first monitor), finds the
    // monitors, shows the dialog modally and returns how it ended.
    platform::DialogResult doModal();

    // Puts the fields to their defaults, as the dialog opens.
    void initDialog();
    // The dialog as the view shows it: texts, lists, places and the current choices.
    platform::SettingsDialogContent content() const;

    // Index into the lists; any other value leaves the choice as it was.
    void resolutionSelected(int index) override;
    void colorDepthSelected(int index) override;
    void modeToggled(bool checked) override;
    void displaySelected(int index) override;
    // Names the mode that Run will use.
    std::string modeCaption() const override;

    DisplaySettings displaySettings() const;

    bool windowed = false;
    int width = 0;
    int height = 0;
    int colorDepth = 0;
    int display = 0;
    // One entry a monitor ("1: 1920 x 1080"); the dialog offers them when there are several.
    std::vector<std::string> monitors;
};

}  // namespace quorvane
