#pragma once

#include <optional>
#include <string>

#include "player/DisplaySettings.h"

namespace quorvane {

// What the player's command line asks for.
struct PlayerOptions {
    // --windowed / --fullscreen; unset when neither is given.
    std::optional<bool> fullscreen;
    // --size WxH, or "desktop" (0 x 0: the display's own size).
    std::optional<int> width, height;
    // --start T: where the piece begins, in seconds.
    double start = 0.0;
    // --display N: the monitor (0-based); whether it exists is known only once video starts.
    std::optional<int> display;
    // --no-vsync: swaps do not wait for the display (frames are still paced to its rate).
    bool vsync = true;
    bool noDialog = false;
    // --audio-delay MS: how much later the sound should come than the picture, in seconds.
    double audioDelay = 0.0;
    // --verbose: say on stderr what the run counts (the sound output's latency).
    bool verbose = false;
    // --volume N: the music's level in our own mix, in percent.
    int volume = 100;
    // --loop: at the end the piece goes on from 0 instead of closing.
    bool loop = false;
    // -C DIR: the folder that holds data/.
    std::string directory;

    // Any display option (mode, size, monitor, --no-dialog) skips the settings dialog.
    bool skipsDialog() const {
        return fullscreen.has_value() || width.has_value() || display.has_value() || noDialog;
    }
    // The display the options give, on top of the dialog's defaults.
    DisplaySettings displaySettings() const;
};

// The player's --help text: every option and every key.
const char* playerUsage();
// The monitors as --help lists them after the usage, one a line; says so when there are none.
std::string monitorList();

// Reads argv. Either the options, or the exit code when the program ends at once: 0 after
// --help or --version (printed on stdout), 2 after a bad option (one line on stderr).
struct ParsedPlayerOptions {
    PlayerOptions options;
    std::optional<int> exitCode;
};
ParsedPlayerOptions parsePlayerOptions(int argc, char** argv);

// "WxH" with W and H from 1 to 16384, or "desktop" (0 x 0). False for anything else.
bool parseSize(const std::string& text, int& width, int& height);
// A time in seconds from 0 to the end of the piece. False for anything else.
bool parseStartTime(const std::string& text, double& seconds);
// Milliseconds from -500 to 500 (a sign and a fraction allowed), as seconds. False for anything
// else.
bool parseAudioDelay(const std::string& text, double& seconds);
// A monitor number: 0 to 999 in plain digits. False for anything else.
bool parseDisplay(const std::string& text, int& display);
// A level in percent: 0 to 100 in plain digits. False for anything else.
bool parseVolume(const std::string& text, int& percent);

}  // namespace quorvane
