#pragma once

// The desktop's media controls (GNOME's and KDE's panels, the keyboard's media keys, playerctl)
// reach the player through MPRIS 2 on the session bus: this module owns
// org.mpris.MediaPlayer2.NAME with the root and Player interfaces, answers every call from the
// state it was last told, announces each change, and hands the requests on.
//
// Threading: GDBus runs on a thread of the service's own, with a main context of its own, and
// every D-Bus call is answered there. The player's thread makes the calls below; the two share
// only the state told and the queue of requests, under one lock. A request wakes the player's
// event loop (platform::postWake), so a paused player takes it at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::platform {

enum class MprisRequestType {
    Play,
    Pause,
    PlayPause,
    Stop,
    Next,
    Previous,
    SeekBy,         // `value` seconds, back when negative
    SetPosition,    // to `value` seconds (already checked against the track and its length)
    SetVolume,      // `value` 0..1
    SetLoop,        // `value` non-zero: on
    SetFullscreen,  // `value` non-zero: on
    Quit,
};

struct MprisRequest {
    MprisRequestType type = MprisRequestType::Play;
    double value = 0.0;
};

enum class MprisPlayback { Playing, Paused, Stopped };

// What the player is now.
struct MprisState {
    MprisPlayback playback = MprisPlayback::Playing;
    double position = 0.0;  // seconds; runs on by itself while playing
    double volume = 1.0;    // 0..1
    bool loop = false;
    bool fullscreen = false;
    bool canGoNext = true;
    bool canGoPrevious = false;
    // Rises at every jump of the position, which is announced with the Seeked signal.
    std::uint64_t seeks = 0;
};

// What stays the same while the service runs.
struct MprisIdentity {
    std::string busName;       // "quorvane": org.mpris.MediaPlayer2.quorvane
    std::string identity;      // the name people know the player by
    std::string desktopEntry;  // the desktop entry's name, without ".desktop"
    std::string title, artist;
    std::string artUrl;   // the picture the controls show; empty for none
    double length = 0.0;  // seconds
};

class MprisService {
  public:
    MprisService();
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;
    // Leaves the bus and ends the thread.
    ~MprisService();

    // Connects to the session bus on the service's thread and owns the name (with
    // ".instancePID" added when another player holds it already). Without a session bus
    // nothing happens, and nothing is said.
    void start(const MprisIdentity& identity, const MprisState& state);
    // The player's state now; what changed is announced (PropertiesChanged, Seeked).
    void publish(const MprisState& state);
    // The requests made since the last call, oldest first.
    std::vector<MprisRequest> takeRequests();
    // The bus name owned, once it is; empty before and without a bus.
    std::string ownedName() const;

  private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace quorvane::platform
