/*
 * Calls the platform only when the player's pause state differs from the one last acted on, not on
 * every pass.
 */
#include "app/ScreenSaverGuard.h"

#include "platform/Window.h"

namespace quorvane {

bool ScreenSaverGuard::onIdle() {
    const bool playing = !player.isPaused();
    if (playing == keptAway) return false;
    if (playing) {
        platform::suppressScreenSaver();
    } else {
        platform::allowScreenSaver();
    }
    keptAway = playing;
    return false;
}

}  // namespace quorvane
