#include "support/WestonSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/TempFolder.h"

namespace quorvane::test {

namespace {

// Where an X window's client area is on the screen (xwininfo's absolute corner).
bool placeOf(const XSession& x, WestonSession::Output& out) {
    const auto r = x.run({"xwininfo", "-id", out.id});
    if (r.exitCode != 0) return false;
    std::istringstream lines(r.out);
    // Leaves value alone when the key is not in the line, so all four keys can be tried on every
    // line. The search is case-sensitive, so "Border width:" does not match "Width:".
    auto valueAfter = [](const std::string& line, const char* key, int& value) {
        const auto at = line.find(key);
        if (at != std::string::npos) value = std::atoi(line.c_str() + at + std::strlen(key));
    };
    for (std::string line; std::getline(lines, line);) {
        valueAfter(line, "Absolute upper-left X:", out.x);
        valueAfter(line, "Absolute upper-left Y:", out.y);
        valueAfter(line, "Width:", out.width);
        valueAfter(line, "Height:", out.height);
    }
    return true;
}

}  // namespace

WestonSession::WestonSession(int width, int height, int scale, int outputs, bool xwayland) {
    const int pixelsW = width * scale, pixelsH = height * scale;
    // Room for the outputs side by side, with a gap, and for the window manager's frames.
    xSession = std::make_unique<XSession>(outputs * (pixelsW + 40) + 40, pixelsH + 120);
    if (!xSession->ok()) {
        why = "no X session";
        return;
    }
    static int sessions = 0;
    const std::string& base = makeTempFolder("weston");
    runtimeDir = base + "/run" + std::to_string(sessions++);
    std::filesystem::create_directories(runtimeDir);
    chmod(runtimeDir.c_str(), 0700);
    socket = "wayland-quorvane";
    const std::string config = runtimeDir + "/weston.ini";
    {
        std::ofstream ini(config);
        ini << "[core]\nidle-time=0\n"
            << "[shell]\nbackground-color=0xffa0c8f0\npanel-position=none\n"
            << "locking=false\nanimation=none\nstartup-animation=none\n";
    }
    std::vector<std::string> command{"weston",
                                     "--backend=x11-backend.so",
                                     "--width=" + std::to_string(width),
                                     "--height=" + std::to_string(height),
                                     "--scale=" + std::to_string(scale),
                                     "--output-count=" + std::to_string(outputs),
                                     "--socket=" + socket,
                                     "--config=" + config,
                                     "--idle-time=0"};
    if (xwayland) command.push_back("--xwayland");
    weston = std::make_unique<BackgroundProcess>(
        command, std::vector<std::string>{xSession->displayEnv(), "XDG_RUNTIME_DIR=" + runtimeDir,
                                          "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1"});
    // Ready when every output's window is on the X screen and the shell has drawn its
    // background.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!weston->running()) {
            why = "weston ended: " + weston->readStderr();
            return;
        }
        // Weston names its windows only in _NET_WM_NAME, which xdotool does not search.
        screens.assign(static_cast<std::size_t>(outputs), Output{});
        const auto r = xSession->xdotool({"search", "--class", "^Weston Compositor$"});
        std::istringstream ids(r.out);
        int found = 0;
        for (std::string id; ids >> id;) {
            const auto name = xSession->run({"xprop", "-id", id, "_NET_WM_NAME"}).out;
            const auto at = name.find("screen");
            if (at == std::string::npos) continue;
            const int index = std::atoi(name.c_str() + at + 6);
            if (index < 0 || index >= outputs) continue;
            found += screens[static_cast<std::size_t>(index)].id.empty();
            screens[static_cast<std::size_t>(index)].id = id;
        }
        if (found < outputs) screens.clear();
        // With Xwayland, its display is named in the log once it listens (it starts with the
        // first X client).
        if (xwayland && xwaylandDisplay.empty()) {
            const std::string log = weston->readStderr();
            const std::string said = "xserver listening on display ";
            const auto at = log.find(said);
            if (at != std::string::npos) {
                const auto end = log.find_first_of(" \n", at + said.size());
                xwaylandDisplay = log.substr(at + said.size(), end - at - said.size());
            }
        }
        if (static_cast<int>(screens.size()) == outputs &&
            std::filesystem::exists(runtimeDir + "/" + socket) &&
            (!xwayland || !xwaylandDisplay.empty())) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (static_cast<int>(screens.size()) != outputs) {
        why = "weston showed no outputs: " + weston->readStderr();
        return;
    }
    if (xwayland && xwaylandDisplay.empty()) {
        why = "weston started no Xwayland: " + weston->readStderr();
        return;
    }
    // Side by side, left to right in the compositor's order, apart from each other.
    for (int i = 0; i < outputs; ++i) {
        xSession->xdotool({"windowmove", "--sync", screens[static_cast<std::size_t>(i)].id,
                           std::to_string(20 + i * (pixelsW + 40)), "40"});
    }
    // Weston's X11 backend takes the pointer's position from its windows' enter events and
    // follows it by the motion since; a pointer that sat inside a window when it was mapped never
    // entered it. Parked outside every output, the pointer enters at the tests' first move.
    xSession->xdotool({"mousemove", "--sync", "0", "0"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (Output& out : screens) {
        if (!placeOf(*xSession, out)) {
            why = "cannot find the output window " + out.id;
            return;
        }
    }
    // The background is up once an output shows its colour. Most of it, not one pixel: weston
    // draws its own pointer into the output, at the top-left corner until the pointer moves.
    while (std::chrono::steady_clock::now() < deadline) {
        if (backgroundShare(screens.front()) >= 0.9) {
            good = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    why = "weston never drew its background: " + weston->readStderr();
}

WestonSession::~WestonSession() {
    // Weston goes before its runtime directory is removed and before the X session it draws on,
    // which is destroyed after this body. The directory name is still empty if X failed to start.
    weston.reset();
    std::error_code ec;
    if (!runtimeDir.empty()) std::filesystem::remove_all(runtimeDir, ec);
}

std::vector<std::string> WestonSession::clientEnv() const {
    return {"DISPLAY=", "WAYLAND_DISPLAY=" + socket, "XDG_RUNTIME_DIR=" + runtimeDir,
            "NO_AT_BRIDGE=1"};
}

std::vector<std::string> WestonSession::sessionEnv() const {
    std::vector<std::string> env = clientEnv();
    env.front() = "DISPLAY=" + xwaylandDisplay;
    return env;
}

std::string WestonSession::screenshot(const Output& output) const {
    return xSession->screenshot(output.x, output.y, output.width, output.height);
}

double WestonSession::backgroundShare(const Output& output) const {
    const std::string rgb = screenshot(output);
    std::size_t background = 0;
    for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
        background += static_cast<unsigned char>(rgb[at]) == 0xa0 &&
                      static_cast<unsigned char>(rgb[at + 1]) == 0xc8 &&
                      static_cast<unsigned char>(rgb[at + 2]) == 0xf0;
    }
    return rgb.empty() ? 0.0
                       : static_cast<double>(background) / static_cast<double>(rgb.size() / 3);
}

void WestonSession::press(const char* key) const {
    // Waits for the first output's window to become active, so the key does not go to another
    // window. Needs a session that is ok(), as screens may otherwise be empty.
    xSession->xdotool({"windowactivate", "--sync", screens.front().id});
    xSession->xdotool({"key", key});
}

}  // namespace quorvane::test
