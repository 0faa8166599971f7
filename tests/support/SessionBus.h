#pragma once

// A D-Bus session bus of a test's own, as dbus-run-session starts one (dbus-daemon --session),
// its clients' environment and playerctl on it; and the desktop's screen saver as a service on
// such a bus, which counts the inhibitions programs hold.

#include <memory>
#include <string>
#include <vector>

#include "support/Process.h"

namespace quorvane::test {

class SessionBus {
  public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool ok() const { return !busAddress.empty(); }
    const std::string& error() const { return why; }
    const std::string& address() const { return busAddress; }
    // The environment entry that puts a client on this bus.
    std::string clientEnv() const { return "DBUS_SESSION_BUS_ADDRESS=" + busAddress; }
    // Debian's playerctl on this bus.
    ProcessResult playerctl(const std::vector<std::string>& args) const;

  private:
    std::unique_ptr<BackgroundProcess> daemon;
    std::string busAddress;
    std::string why;
};

// org.freedesktop.ScreenSaver on a bus, answering Inhibit and UnInhibit as a desktop's screen
// saver does, from a thread of its own.
class ScreenSaverService {
  public:
    explicit ScreenSaverService(const std::string& busAddress);
    ~ScreenSaverService();
    ScreenSaverService(const ScreenSaverService&) = delete;
    ScreenSaverService& operator=(const ScreenSaverService&) = delete;

    // It owns its name on the bus.
    bool ok() const;
    // The inhibitions held now: while one is, the screen saver stays away.
    int inhibitions() const;

    struct State;

  private:
    std::unique_ptr<State> state;
};

}  // namespace quorvane::test
