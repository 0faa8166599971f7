/*
 * Polls the X display with xdotool and xwininfo and turns what they print into window positions,
 * titles and playing times. waitForWindow hands out a WindowInfo, whose id is what later calls use
 * to address the window; its position and size are a snapshot that nothing refreshes. titleOf
 * feeds titleTime, and the two title waits repeat that pair until `wanted` accepts the time. A
 * wait that runs out gives an empty optional or false, so callers must check before going on.
 */
#include "support/PlayerWindow.h"

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

namespace quorvane::test {

using namespace std::chrono_literals;

std::optional<WindowInfo> geometry(const XSession& x, const std::string& id) {
    const auto r = x.run({"xwininfo", "-id", id});
    if (r.exitCode != 0) return std::nullopt;
    WindowInfo w{id};
    std::istringstream lines(r.out);
    // Leaves `value` alone when the key is not in the line, so one pass can offer every line to
    // all four fields. The case matters: xwininfo's "Border width:" must not overwrite the width.
    auto valueAfter = [](const std::string& line, const char* key, int& value) {
        const auto at = line.find(key);
        if (at != std::string::npos) value = std::atoi(line.c_str() + at + std::strlen(key));
    };
    for (std::string line; std::getline(lines, line);) {
        valueAfter(line, "Absolute upper-left X:", w.x);
        valueAfter(line, "Absolute upper-left Y:", w.y);
        valueAfter(line, "Width:", w.width);
        valueAfter(line, "Height:", w.height);
    }
    return w;
}

std::optional<WindowInfo> waitForWindow(const XSession& x, int width, int height,
                                        std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        // The dialog and the piece's window; the title grows the time once the person seeks.
        const auto r = x.xdotool({"search", "--onlyvisible", "--name", "^q u o r v a n e"});
        std::istringstream ids(r.out);
        for (std::string id; ids >> id;) {
            // A window can vanish between the search and this query; it then has no geometry and
            // is passed over.
            const auto w = geometry(x, id);
            if (w && w->width == width && w->height == height) return w;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

void pressOn(const XSession& x, const WindowInfo& w, const char* key) {
    // The key below names no window and goes to whichever has the focus, so --sync must first wait
    // for the activation.
    x.xdotool({"windowactivate", "--sync", w.id});
    x.xdotool({"key", key});
}

std::string titleOf(const XSession& x, const WindowInfo& w) {
    std::string name = x.xdotool({"getwindowname", w.id}).out;
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

std::optional<double> titleTime(const std::string& title) {
    // The whole title must match, with exactly one decimal: "63.4" is captured and becomes 63.4,
    // while a title without time and rows gives nothing.
    static const std::regex shown(R"(^q u o r v a n e  (\d+\.\d) s  rows(( \d+)+| none)$)");
    std::smatch m;
    if (!std::regex_match(title, m, shown)) return std::nullopt;
    return std::stod(m[1].str());
}

std::optional<double> waitForTitleTime(const XSession& x, const WindowInfo& w,
                                       const std::function<bool(double)>& wanted,
                                       std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto t = titleTime(titleOf(x, w)); t && wanted(*t)) return t;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

std::optional<double> waitForStillTitle(const XSession& x, const WindowInfo& w,
                                        const std::function<bool(double)>& wanted,
                                        std::chrono::milliseconds hold) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::optional<double> last;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        const auto t = titleTime(titleOf(x, w));
        const auto now = std::chrono::steady_clock::now();
        // Any change restarts the hold, also one between a time and no time. With a hold of 1500
        // ms, a time first seen at 2.0 s is returned by the first poll from 3.5 s on.
        if (t != last) {
            last = t;
            since = now;
        } else if (t && wanted(*t) && now - since >= hold) {
            return t;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

bool waitForText(BackgroundProcess& p, const std::string& text, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (p.readStderr().find(text) != std::string::npos) return true;
        // Read once more after the exit: the text may have been written between the read above and
        // the program's end.
        if (!p.running()) return p.readStderr().find(text) != std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

bool dismissMessageBox(const XSession& x, int width, int height, bool& behind) {
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto active = x.xdotool({"getactivewindow", "getwindowname"});
        // An untitled window prints just the newline; the exit code rules out having no active
        // window.
        if (active.exitCode == 0 && active.out == "\n") {
            // Looked up before Enter is sent, because closing the box may take the piece's window
            // with it.
            behind = waitForWindow(x, width, height, 0s).has_value();
            x.xdotool({"key", "Return"});
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

}  // namespace quorvane::test
