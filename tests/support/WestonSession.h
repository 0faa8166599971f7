#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/Process.h"

namespace quorvane::test {

// A real Wayland compositor for tests of the player: Weston on its X11 backend (which gives it
// a seat: keyboard and pointer) inside an Xvfb session of its own, with a plain light
// background and no panel. Each output is a window on the X screen, placed side by side, so
// what the compositor shows is read back with the X session's screenshots.
class WestonSession {
  public:
    struct Output {
        std::string id;                           // the X window that shows it
        int x = 0, y = 0, width = 0, height = 0;  // on the X screen, in physical pixels
    };

    // `width` x `height` is each output's size in logical units; `scale` its buffer scale.
    // With `xwayland` the compositor serves X clients too, through Xwayland, as GNOME's and
    // KDE's sessions do.
    WestonSession(int width, int height, int scale = 1, int outputs = 1, bool xwayland = false);
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    bool ok() const { return good; }
    // What went wrong when not ok().
    const std::string& error() const { return why; }
    // The environment of a Wayland client of this compositor (no X display in it).
    std::vector<std::string> clientEnv() const;
    // The environment of a program in this session with Xwayland: the Wayland display and
    // Xwayland's X display both set, as a desktop session sets them.
    std::vector<std::string> sessionEnv() const;
    const test::XSession& x() const { return *xSession; }
    const std::vector<Output>& outputs() const { return screens; }
    // An output's pixels, RGB triples, top row first; empty when they could not be read.
    std::string screenshot(const Output& output) const;
    // The part of an output's pixels (0..1) that show the compositor's plain background; 0 when
    // they could not be read.
    double backgroundShare(const Output& output) const;
    // Gives the compositor the X keyboard focus and types `key` (xdotool's names): the
    // compositor passes it to the client that has its focus.
    void press(const char* key) const;

  private:
    std::unique_ptr<test::XSession> xSession;
    std::unique_ptr<BackgroundProcess> weston;
    std::string runtimeDir;
    std::string socket;
    std::string xwaylandDisplay;  // ":N" with xwayland
    std::vector<Output> screens;
    bool good = false;
    std::string why;
};

}  // namespace quorvane::test
