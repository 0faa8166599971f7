/*
 * Carries requests from the session bus to the player and the player's state back to the bus.
 * start() gives the bus service a fixed identity and a first state; after that, onIdle() hands on
 * the waiting requests and only then publishes, so the state is read after they were acted on.
 * Transport, volume and loop requests go through the remote, while fullscreen and quit go straight
 * to the player. The identity's picture is the application icon, looked up on disk and written as
 * an address.
 */
#include "app/MediaControls.h"

#include <filesystem>
#include <system_error>

#include "piece/DemoScript.h"
#include "piece/Piece.h"
#include "platform/DataFolder.h"
#include "quorvane/InstallLayout.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// A path as the path of a file:// address: bytes other than the unreserved ones and "/" are
// written %XX.
std::string fileUrl(const fs::path& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned matters here: a signed char from 0x80 up would be negative, and c >> 4 would index
    // before the table.
    for (const unsigned char c : path.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

platform::MprisPlayback mprisPlayback(PlaybackState state) {
    switch (state) {
        case PlaybackState::Playing:
            return platform::MprisPlayback::Playing;
        case PlaybackState::Paused:
            return platform::MprisPlayback::Paused;
        case PlaybackState::Stopped:
            return platform::MprisPlayback::Stopped;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a state is added.
    return platform::MprisPlayback::Stopped;
}

}  // namespace

// The icon beside the program is tried first, so a build tree shows its own icon even where an
// installed one exists.
std::string applicationIconUrl() {
    const fs::path program = platform::executablePath();
    // An empty path would make both candidates relative to the working folder and could find an
    // unrelated file.
    if (program.empty()) return {};
    const fs::path folder = program.parent_path();
    const fs::path icons[] = {
        folder / "icons" / "quorvane-256.png",
        folder / installedDataRootFromPrograms / ".." / "icons" / "hicolor" / "256x256" / "apps" /
            "quorvane.png",
    };
    for (const fs::path& icon : icons) {
        // With an error code, a missing or unreadable candidate counts as absent and the next is
        // tried, instead of an exception ending the start.
        std::error_code ec;
        if (fs::is_regular_file(icon, ec)) return fileUrl(icon.lexically_normal());
    }
    return {};
}

// The remote acts on this same player. Player and window are held by reference, so both must
// outlive this object.
MediaControls::MediaControls(Player& player_, platform::GlWindow& window_)
    : player(player_), window(window_), remote(player_) {}

void MediaControls::start() {
    platform::MprisIdentity identity;
    identity.busName = "quorvane";
    identity.identity = "quorvane";
    identity.desktopEntry = "quorvane";
    identity.title = pieceTitle;
    identity.artist = pieceArtist;
    // Empty when no icon is found; the service is started all the same.
    identity.artUrl = applicationIconUrl();
    identity.length = demoEndTime;
    service.start(identity, currentState());
}

bool MediaControls::onIdle() {
    using platform::MprisRequestType;
    // Requests are carried out in the order the service returns them.
    for (const platform::MprisRequest& r : service.takeRequests()) {
        switch (r.type) {
            case MprisRequestType::Play:
                remote.perform({MediaAction::Play});
                break;
            case MprisRequestType::Pause:
                remote.perform({MediaAction::Pause});
                break;
            case MprisRequestType::PlayPause:
                remote.perform({MediaAction::PlayPause});
                break;
            case MprisRequestType::Stop:
                remote.perform({MediaAction::Stop});
                break;
            case MprisRequestType::Next:
                remote.perform({MediaAction::NextTrack});
                break;
            case MprisRequestType::Previous:
                remote.perform({MediaAction::PreviousTrack});
                break;
            case MprisRequestType::SeekBy:
                remote.perform({MediaAction::SeekBy, r.value});
                break;
            case MprisRequestType::SetPosition:
                remote.perform({MediaAction::SeekTo, r.value});
                break;
            case MprisRequestType::SetVolume:
                remote.perform({MediaAction::SetVolume, r.value});
                break;
            case MprisRequestType::SetLoop:
                remote.perform({MediaAction::SetLoop, r.value});
                break;
            case MprisRequestType::SetFullscreen:
                // The player offers only a toggle, so the wanted state is compared with the
                // window's first. A request for fullscreen while already fullscreen compares true
                // with true and does nothing; toggling blindly would leave it.
                if ((r.value != 0.0) != window.isFullscreen()) {
                    player.perform(Action::ToggleFullscreen);
                }
                break;
            case MprisRequestType::Quit:
                player.perform(Action::Exit);
                break;
        }
    }
    // Published on every pass, requests or not, because the keyboard, the mouse and playback
    // itself also change the state.
    service.publish(currentState());
    return false;
}

// One status snapshot supplies everything except fullscreen, which is asked of the window.
platform::MprisState MediaControls::currentState() {
    const MediaStatus s = remote.status();
    platform::MprisState m;
    m.playback = mprisPlayback(s.playback);
    m.position = s.position;
    m.volume = s.volume;
    m.loop = s.loop;
    m.fullscreen = window.isFullscreen();
    m.canGoNext = s.canGoNext;
    m.canGoPrevious = s.canGoPrevious;
    m.seeks = s.seeks;
    return m;
}

}  // namespace quorvane
