#pragma once

// The platform's media controls as the player meets them, once for every front end: what
// they ask (the desktop's MPRIS clients, the page's Media Session: a panel, a lock screen, the
// keyboard's media keys) turned into the player's operations, and what they are to show of it.

#include <cstdint>

#include "player/Player.h"

namespace quorvane {

enum class MediaAction {
    Play,
    Pause,
    PlayPause,
    Stop,           // paused at 0, until played again
    NextTrack,      // the next scene start
    PreviousTrack,  // the previous scene start
    SeekBy,         // `value` seconds on (back when negative)
    SeekTo,         // to `value` seconds
    SetVolume,      // `value` 0..1, heard again when muted
    SetLoop,        // `value` non-zero: on
};

struct MediaRequest {
    MediaAction action = MediaAction::Play;
    double value = 0.0;
};

enum class PlaybackState { Playing, Paused, Stopped };

// What the media controls show. The position runs on while playing; the seek count rises
// whenever it jumps instead.
struct MediaStatus {
    PlaybackState playback = PlaybackState::Playing;
    double position = 0.0;  // seconds
    double volume = 1.0;    // as heard: 0 while muted
    bool loop = false;
    bool canGoNext = true;
    bool canGoPrevious = false;
    std::uint64_t seeks = 0;

    // The same but for the position, which runs on by itself: nothing new to announce.
    bool sameShown(const MediaStatus& other) const {
        return playback == other.playback && volume == other.volume && loop == other.loop &&
               canGoNext == other.canGoNext && canGoPrevious == other.canGoPrevious &&
               seeks == other.seeks;
    }
};

class MediaRemote {
  public:
    explicit MediaRemote(Player& player_) : player(player_) {}

    void perform(const MediaRequest& request);
    MediaStatus status();

  private:
    Player& player;
    // Stop leaves the piece paused at 0 and says "stopped" until it plays or moves again.
    bool stopped = false;
    std::uint64_t seeksAtStop = 0;
};

}  // namespace quorvane
