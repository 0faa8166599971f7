#pragma once

// The screen saver and the monitor's power-down stay away while the piece plays; while it is
// paused they may come, as they do for any paused video, and playing again keeps them away.

#include "app/DemoMessageLoop.h"
#include "player/Player.h"

namespace quorvane {

class ScreenSaverGuard final : public IdleHandler {
  public:
    // The window's creation has kept the screen saver away already.
    explicit ScreenSaverGuard(const Player& player_) : player(player_) {}

    // Follows the player's pause; never more work.
    bool onIdle() override;

  private:
    const Player& player;
    bool keptAway = true;
};

}  // namespace quorvane
