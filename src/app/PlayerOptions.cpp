/*
 * Turns the player's command line into options, or into an exit code when the program is to end at
 * once. parsePlayerOptions() has the command line split against a table of known options, then
 * walks what was given in order and passes each value to its parser. The parsers declared in the
 * header write their result only on success, so a refused value leaves the target as it was.
 * displaySettings() later lays the display options over the defaults. Whether the chosen monitor
 * exists is not decided here.
 */
#include "app/PlayerOptions.h"

#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/Limits.h"
#include "platform/Window.h"

namespace quorvane {

namespace {

// Inclusive. The usage error for --size spells this number out, so the two must change together,
// and a sixth digit would also need a longer limit in parseSide().
constexpr int largestSide = 16384;

// Plain digits only: a sign, a space or a point is refused. At most five characters means at most
// 99999, so the int cannot overflow; the range check then turns away 0 and 16385. The output is
// written while reading and may hold a partial number after a failure, so callers pass a local.
bool parseSide(const std::string& text, int& value) {
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= largestSide;
}

}  // namespace

// The limits and defaults in this text are written by hand and do not follow the constants. A new
// option needs an entry here, one in the option table and a branch in parsePlayerOptions().
const char* playerUsage() {
    return "usage: quorvane [--windowed | --fullscreen] [--size WxH] [--start T] [--no-dialog]\n"
           "                [--display N] [--no-vsync] [--audio-delay MS] [--volume N] [--loop]\n"
           "                [--verbose] [-C DIR] [--help] [--version]\n"
           "\n"
           "Plays the piece: about 140 seconds of music and pictures. Without display options a\n"
           "settings dialog asks for the resolution, colour depth and mode first.\n"
           "\n"
           "options:\n"
           "  --windowed     play in a window (its client area is the size)\n"
           "  --fullscreen   play fullscreen at the desktop's own mode; the picture is drawn at\n"
           "                 the size and scaled to the screen with its shape kept (the default)\n"
           "  --size WxH     the size the piece is drawn at, for example 800x600, or \"desktop\"\n"
           "                 for the monitor's own size in pixels (default 640x480); a window's\n"
           "                 size is in the desktop's units, drawn at the screen's pixels\n"
           "  --start T      begin at T seconds, exactly as a run from 0 shows that moment\n"
           "  --no-dialog    skip the settings dialog and use the defaults\n"
           "  --display N    play on monitor N (0 is the first; the list is below)\n"
           "  --no-vsync     do not wait for the display's refresh when showing a frame (for\n"
           "                 measuring); frames are still never more than the display shows\n"
           "  --audio-delay MS  hear the sound MS milliseconds later than the picture (earlier\n"
           "                 when negative), from -500 to 500; the output's own latency is\n"
           "                 already counted\n"
           "  --volume N     the music's level from 0 (silent) to 100 (as mastered, the\n"
           "                 default), in our own mix; the system's volume is left alone\n"
           "  --loop         at the end go on from 0 instead of closing (L switches it)\n"
           "  --verbose      say on stderr each time the clock aligns with the sound and why,\n"
           "                 and which latency is counted and where it comes from\n"
           "  -C DIR         read data/ from DIR (else from the working folder, else from the\n"
           "                 installed data)\n"
           "  --help         show this text\n"
           "  --version      show the version\n"
           "\n"
           "Any of --windowed, --fullscreen, --size, --display and --no-dialog skips the\n"
           "dialog.\n"
           "\n"
           "keys:\n"
           "  Esc                   end\n"
           "  Space                 pause and resume (the music too)\n"
           "  Left / Right          5 seconds back / forward\n"
           "  Page Up / Page Down   previous / next scene start\n"
           "  Home                  back to the start\n"
           "  F11, Alt+Enter        fullscreen on and off\n"
           "  I                     the study overlay (rows drawn, strip chart, frame times)\n"
           "  Up / Down             volume 10 % up / down\n"
           "  M                     mute and unmute\n"
           "  L                     loop on and off\n"
           "  F1, ?                 the controls as a page over the picture (any key closes it)\n"
           "mouse: moving it shows the control bar (play/pause, mute and volume, seek bar,\n"
           "  overlay, fullscreen); a click pauses and resumes, a double-click switches\n"
           "  fullscreen, the wheel seeks 5 seconds (over the volume it changes the volume).\n"
           "The desktop's media controls (MPRIS: its panel, media keys, playerctl) play, pause,\n"
           "seek, go to the scene starts and set the volume.\n"
           "While paused or after a seek the title shows the time and the timeline rows drawn.\n"
           "\n"
           "exit status: 0 when the piece played or was closed, 1 when it could not run, 2 for\n"
           "bad options (a --display beyond the monitors included).\n"
           "\n";
}

// The number printed first on each line is the one --display takes, counted from 0 in the order
// the platform lists the monitors.
std::string monitorList() {
    const std::vector<platform::Monitor> all = platform::listMonitors();
    if (all.empty()) return "monitors: none found (no display)\n";
    std::string text = "monitors:\n";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const platform::Monitor& m = all[i];
        char line[256];
        std::snprintf(line, sizeof line, "  %zu  %d x %d pixels", i, m.pixelWidth, m.pixelHeight);
        text += line;
        // The two sizes differ on a scaled desktop: 3840 x 2160 pixels with bounds of 1920 x 1080
        // adds " (1920 x 1080 scaled)".
        if (m.pixelWidth != m.bounds.w || m.pixelHeight != m.bounds.h) {
            std::snprintf(line, sizeof line, " (%d x %d scaled)", m.bounds.w, m.bounds.h);
            text += line;
        }
        // A rate of 0 or less is left out rather than printed.
        if (m.refreshRate > 0) text += ", " + std::to_string(m.refreshRate) + " Hz";
        // Appended as a string, not through the fixed buffer, so a long name is not cut.
        if (!m.name.empty()) text += ", " + m.name;
        text += "\n";
    }
    return text;
}

DisplaySettings PlayerOptions::displaySettings() const {
    DisplaySettings s;
    if (fullscreen) s.fullscreen = *fullscreen;
    // Tests whether the values are set, not whether they are nonzero: the 0 x 0 of "desktop" must
    // replace the default size too.
    if (width && height) {
        s.width = *width;
        s.height = *height;
    }
    if (display) s.display = *display;
    // Copied without a test because this option has no unset state; its default already means
    // waiting for the display.
    s.vsync = vsync;
    return s;
}

bool parseSize(const std::string& text, int& width, int& height) {
    if (text == "desktop") {
        // Unambiguous as a marker, since parseSide() refuses 0 and no typed size can give it.
        width = height = 0;
        return true;
    }
    // Splits at the first small "x". "800x600x2" leaves "600x2" for the height, which fails at its
    // letter, and "x600" fails on the empty width.
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    // Both sides are read into locals first, so a good width with a bad height changes nothing for
    // the caller.
    int w = 0, h = 0;
    if (!parseSide(text.substr(0, x), w) || !parseSide(text.substr(x + 1), h)) return false;
    width = w;
    height = h;
    return true;
}

bool parseStartTime(const std::string& text, double& seconds) {
    double value = 0.0;
    if (!cli::parseDecimal(text, value)) return false;
    // Both ends are allowed, so a start exactly at the end of the piece is accepted.
    if (value < 0.0 || value > cli::pieceEndTime) return false;
    seconds = value;
    return true;
}

bool parseAudioDelay(const std::string& text, double& seconds) {
    double ms = 0.0;
    if (!cli::parseDecimal(text, ms)) return false;
    // The limit is in milliseconds, so it is checked before the conversion: "-250" passes and
    // becomes -0.25 seconds.
    if (ms < -cli::maxAudioDelayMs || ms > cli::maxAudioDelayMs) return false;
    seconds = ms / 1000.0;
    return true;
}

bool parseVolume(const std::string& text, int& percent) {
    // Three digits keep the value at 999 or less. The length counts before the value, so "0100" is
    // refused although it would read as 100.
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 100) return false;
    percent = value;
    return true;
}

// Checks only the form. runDemo() compares the number with the monitors present once video has
// started.
bool parseDisplay(const std::string& text, int& display) {
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    display = value;
    return true;
}

// Stops at the first problem. When the exit code is set, the options hold only what was read
// before that point, or the defaults, and are not meant to be used.
ParsedPlayerOptions parsePlayerOptions(int argc, char** argv) {
    // The names must match the comparisons in the loop below, which has no final else: an option
    // listed here without a branch would be accepted and silently ignored.
    cli::CommandLine line("quorvane", playerUsage(),
                          {{"windowed"},
                           {"fullscreen"},
                           {"size", 0, true},
                           {"start", 0, true},
                           {"no-dialog"},
                           {"display", 0, true},
                           {"no-vsync"},
                           {"audio-delay", 0, true},
                           {"volume", 0, true},
                           {"loop"},
                           {"verbose"},
                           {"C", 'C', true}});
    // Set before parse(), which may already answer --help. Passing the function and not its text
    // means the monitors are not queried here on an ordinary run.
    line.setHelpTail(&monitorList);
    ParsedPlayerOptions parsed;
    // The condition asks whether there is a code, so the 0 after --help ends the program as well.
    if (const auto code = line.parse(argc, argv)) {
        parsed.exitCode = code;
        return parsed;
    }
    PlayerOptions& o = parsed.options;
    // Records the exit code in the shared result and returns a copy of it, so each error path is a
    // single return.
    auto refuse = [&](const std::string& message) {
        parsed.exitCode = line.refuse(message);
        return parsed;
    };
    if (!line.operands().empty()) {
        return refuse("unexpected argument \"" + line.operands().front() + "\" (see --help)");
    }
    // A repeated option overwrites the earlier one: "--size 800x600 --size desktop" ends as 0 x 0.
    // The two window modes are the exception.
    for (const cli::GivenOption& given : line.given()) {
        if (given.name == "windowed" || given.name == "fullscreen") {
            const bool full = given.name == "fullscreen";
            // Giving the same mode twice is fine; only the opposite mode conflicts. The optional
            // is tested before it is read.
            if (o.fullscreen && *o.fullscreen != full) {
                return refuse("--windowed and --fullscreen exclude each other");
            }
            o.fullscreen = full;
        } else if (given.name == "size") {
            int w = 0, h = 0;
            if (!parseSize(given.value, w, h)) {
                return refuse("--size takes WxH from 1x1 to 16384x16384 or \"desktop\", not \"" +
                              given.value + "\"");
            }
            o.width = w;
            o.height = h;
        } else if (given.name == "start") {
            // Parsed straight into the options, which works because a failed parse leaves the
            // field untouched.
            if (!parseStartTime(given.value, o.start)) {
                return refuse("--start takes seconds from 0 to " + cli::pieceEndText() +
                              ", not \"" + given.value + "\"");
            }
        } else if (given.name == "no-dialog") {
            o.noDialog = true;
        } else if (given.name == "display") {
            int display = 0;
            if (!parseDisplay(given.value, display)) {
                return refuse("--display takes a monitor number from 0, not \"" + given.value +
                              "\"");
            }
            // Being set is what counts: "--display 0" names the default monitor and still skips
            // the dialog.
            o.display = display;
        } else if (given.name == "no-vsync") {
            o.vsync = false;
        } else if (given.name == "audio-delay") {
            if (!parseAudioDelay(given.value, o.audioDelay)) {
                // Taken from the constant, so this message follows a changed limit.
                const std::string limit = cli::numberText(cli::maxAudioDelayMs);
                return refuse("--audio-delay takes milliseconds from -" + limit + " to " + limit +
                              ", not \"" + given.value + "\"");
            }
        } else if (given.name == "volume") {
            if (!parseVolume(given.value, o.volume)) {
                return refuse("--volume takes a level from 0 to 100, not \"" + given.value + "\"");
            }
        } else if (given.name == "loop") {
            o.loop = true;
        } else if (given.name == "verbose") {
            o.verbose = true;
        } else if (given.name == "C") {
            // An empty folder would look the same as the option not being given, so it is refused.
            if (given.value.empty()) return refuse("-C needs a folder");
            o.directory = given.value;
        }
    }
    return parsed;
}

}  // namespace quorvane
