#pragma once

// What a person can ask of the player, and the one table that turns input into it. Each front
// end turns its own events (SDL's, the browser's) into these key names and gestures; nothing
// else decides what a key or a click does.

#include <optional>
#include <string_view>

namespace quorvane {

enum class Action {
    TogglePause,
    SeekBack,     // seekStep seconds back
    SeekForward,  // seekStep seconds on
    PreviousScene,
    NextScene,
    Home,  // back to 0
    ToggleFullscreen,
    ToggleOverlay,  // the study overlay: the rows drawn, the strip chart, the frame times
    VolumeUp,       // volumeStep louder (and heard again when muted)
    VolumeDown,
    ToggleMute,
    ToggleLoop,  // at the end, on from 0 instead of closing
    ToggleHelp,  // the controls as a page over the picture
    Exit,
};

// The keys the player answers, by name: the names the page's KeyboardEvent.code gives them
// ("ArrowLeft", "KeyI"), the one vocabulary of every front end. Each front end turns its own
// key codes into these names once; nothing else decides what a key does.
struct KeyBinding {
    std::string_view key;
    bool needsAlt;  // only with Alt held; otherwise Alt does not matter
    Action action;
};

inline constexpr KeyBinding keyBindings[] = {
    {"Escape", false, Action::Exit},
    {"Space", false, Action::TogglePause},
    {"ArrowLeft", false, Action::SeekBack},
    {"ArrowRight", false, Action::SeekForward},
    {"PageUp", false, Action::PreviousScene},
    {"PageDown", false, Action::NextScene},
    {"Home", false, Action::Home},
    {"F11", false, Action::ToggleFullscreen},
    {"Enter", true, Action::ToggleFullscreen},
    {"KeyI", false, Action::ToggleOverlay},
    {"ArrowUp", false, Action::VolumeUp},
    {"ArrowDown", false, Action::VolumeDown},
    {"KeyM", false, Action::ToggleMute},
    {"KeyL", false, Action::ToggleLoop},
    {"F1", false, Action::ToggleHelp},
    // "?" on the keyboards that have it there; "/" too, the same key unshifted.
    {"Slash", false, Action::ToggleHelp},
};

// The action a key press asks for; nothing for keys the player leaves alone.
constexpr std::optional<Action> actionForKey(std::string_view key, bool alt) {
    for (const KeyBinding& binding : keyBindings) {
        if (binding.key == key && (alt || !binding.needsAlt)) return binding.action;
    }
    return std::nullopt;
}

// What the pointer and touch do on the picture itself (the control bar's buttons and seek bar
// are the Controls' business). A double-click's first click has already paused or resumed.
enum class Gesture { Click, DoubleClick, WheelUp, WheelDown, Tap };

struct GestureBinding {
    Gesture gesture;
    Action action;
};

inline constexpr GestureBinding gestureBindings[] = {
    {Gesture::Click, Action::TogglePause},
    {Gesture::DoubleClick, Action::ToggleFullscreen},
    {Gesture::WheelUp, Action::SeekForward},
    {Gesture::WheelDown, Action::SeekBack},
    // A tap on the picture while the controls show; the first tap only shows them.
    {Gesture::Tap, Action::TogglePause},
};

constexpr std::optional<Action> actionForGesture(Gesture gesture) {
    for (const GestureBinding& binding : gestureBindings) {
        if (binding.gesture == gesture) return binding.action;
    }
    return std::nullopt;
}

}  // namespace quorvane
