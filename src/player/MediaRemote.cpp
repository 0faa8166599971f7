/*
 * Turns each media request into calls on the shared player and reads the player back into a status
 * snapshot. Requests change the player at once, while the stopped state is kept here, since the
 * player itself is only paused or not. perform sets that state and status drops it, so a stop ends
 * only when status is next asked for.
 */
#include "player/MediaRemote.h"

#include <algorithm>

#include "piece/DemoScript.h"

namespace quorvane {

void MediaRemote::perform(const MediaRequest& request) {
    const double t = player.demoTime();
    switch (request.action) {
        case MediaAction::Play:
            // The player offers a toggle, so the check makes a repeated Play do nothing instead of
            // pausing.
            if (player.isPaused()) player.togglePause();
            return;
        case MediaAction::Pause:
            if (!player.isPaused()) player.togglePause();
            return;
        case MediaAction::PlayPause:
            player.togglePause();
            return;
        case MediaAction::Stop:
            if (!player.isPaused()) player.togglePause();
            player.seekTo(0.0);
            stopped = true;
            // Read after the seek to 0, so the stop's own jump isn't taken for a later move.
            seeksAtStop = player.getSeekCount();
            return;
        case MediaAction::NextTrack:
            player.perform(Action::NextScene);
            return;
        case MediaAction::PreviousTrack:
            player.perform(Action::PreviousScene);
            return;
        case MediaAction::SeekBy:
            // Past the end is the next scene, as the media controls' convention has it: the
            // piece is not ended by a seek.
            if (t + request.value >= demoEndTime) {
                player.perform(Action::NextScene);
            } else {
                // Held at the start: 15 seconds back from 10 gives -5, so it seeks to 0.
                player.seekTo(std::max(t + request.value, 0.0));
            }
            return;
        case MediaAction::SeekTo:
            // A target outside the piece is ignored, not clamped.
            if (request.value >= 0.0 && request.value <= demoEndTime) player.seekTo(request.value);
            return;
        case MediaAction::SetVolume:
            player.setMuted(false);
            player.setVolume(request.value);
            return;
        case MediaAction::SetLoop:
            player.setLoop(request.value != 0.0);
            return;
    }
}

MediaStatus MediaRemote::status() {
    MediaStatus s;
    s.position = std::clamp(player.demoTime(), 0.0, demoEndTime);
    s.seeks = player.getSeekCount();
    // Playing again or a changed seek count ends the stop, even if still paused.
    if (stopped && (!player.isPaused() || s.seeks != seeksAtStop)) stopped = false;
    s.playback = stopped             ? PlaybackState::Stopped
                 : player.isPaused() ? PlaybackState::Paused
                                     : PlaybackState::Playing;
    s.volume = player.isMuted() ? 0.0 : player.getVolume();
    s.loop = player.loops();
    // Strictly later, so a result at or before the position counts as no next scene.
    s.canGoNext = player.scenes().next(s.position) > s.position;
    s.canGoPrevious = s.position > 0.0;
    return s;
}

}  // namespace quorvane
