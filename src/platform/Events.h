#pragma once

#include <cstdint>

namespace quorvane::platform {

// The message queue: SDL's event queue, with the close request and the quit as events of
// our own.
enum class EventType {
    CloseRequest,   // posted by the piece (end time, Esc) or the window manager's close button
    Quit,           // ends the message loop; carries the exit code
    Key,            // a key with a name was pressed
    Resized,        // the window's drawable size changed
    Exposed,        // the window must be drawn again
    WindowGone,     // another program destroyed the window outright
    PointerMotion,  // the mouse moved over the window (x, y)
    PointerDown,    // the left button went down at x, y; `clicks` is 2 for a double-click
    PointerUp,      // the left button came up at x, y
    Wheel,          // `clicks` notches, positive away from the person
    TouchDown,      // a finger (the first one) touched at x, y
    TouchMove,
    TouchUp,
    Wake,   // another thread of ours has something for the loop (postWake)
    Other,  // anything else; handled by nobody
};

struct Event {
    EventType type = EventType::Other;
    int code = 0;  // the quit's exit code
    // The key's name as the player's key table spells it ("ArrowLeft"), and whether Alt was
    // held.
    const char* key = nullptr;
    bool alt = false;
    // The pointer's and the touch's place: window pixels for the mouse, 0..1 of the window
    // for a finger.
    double x = 0.0, y = 0.0;
    int clicks = 0;
};

bool eventPending();
// Blocks until an event arrives. The window's close button comes back as a close request.
Event waitEvent();
// Like waitEvent, but gives up after `milliseconds` with an Other event.
Event waitEvent(int milliseconds);
void postCloseRequest();
// Wakes a loop that waits for events, from any thread: a Wake event.
void postWake();
// Reports a WindowGone event when the window `windowId` (SDL's id) is destroyed by another X
// client, and ends the process with one line and exit code 1 should the display connection
// break (another client killed ours). Does nothing off X11.
void watchWindow(std::uint32_t windowId);
// True once the watched window was destroyed by another X client.
bool watchedWindowGone();
void postQuit(int code);

}  // namespace quorvane::platform
