#pragma once

// The player's window on a test X display as a user sees it: where it is, its title and the
// time the title shows, and keys pressed on it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/Process.h"

namespace quorvane::test {

struct WindowInfo {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;  // the client area, on the screen
};

// Where the client area really is (xdotool's own geometry counts the frame twice).
std::optional<WindowInfo> geometry(const XSession& x, const std::string& id);

// A visible window with the piece's title and the given client size; `timeout` 0 looks once.
std::optional<WindowInfo> waitForWindow(const XSession& x, int width, int height,
                                        std::chrono::seconds timeout = std::chrono::seconds(90));

// Activates the window and presses `key` (xdotool's names).
void pressOn(const XSession& x, const WindowInfo& w, const char* key);

std::string titleOf(const XSession& x, const WindowInfo& w);

// The time the title shows ("q u o r v a n e  63.4 s  rows 33 27", or "rows none" where
// nothing is drawn); none while it shows none.
std::optional<double> titleTime(const std::string& title);

// Waits until the title shows a time that `wanted` accepts, and returns it.
std::optional<double> waitForTitleTime(
    const XSession& x, const WindowInfo& w,
    const std::function<bool(double)>& wanted = [](double) { return true; },
    std::chrono::seconds timeout = std::chrono::seconds(30));

// The title's time once it has stood still for `hold` and `wanted` accepts it: a paused
// player's. A read right after a click or a key may still show the playing time, since the
// player takes the input at its next frame.
std::optional<double> waitForStillTitle(
    const XSession& x, const WindowInfo& w,
    const std::function<bool(double)>& wanted = [](double) { return true; },
    std::chrono::milliseconds hold = std::chrono::milliseconds(1500));

// Waits until the program has written `text` on stderr; false when it did not in `timeout`
// or ended without.
bool waitForText(BackgroundProcess& p, const std::string& text,
                 std::chrono::seconds timeout = std::chrono::seconds(60));

// The error box: it takes the focus and has no title of its own. True when it was seen and
// dismissed with Enter; `behind` tells whether the piece's window, of the given client size,
// was on the screen then.
bool dismissMessageBox(const XSession& x, int width, int height, bool& behind);

}  // namespace quorvane::test
