#pragma once

// The desktop's media controls for the player (MPRIS on the session bus): what their clients
// ask becomes the player's operations, and after every pass of the loop the bus is told the
// player's state.

#include <string>

#include "app/DemoMessageLoop.h"
#include "platform/Mpris.h"
#include "platform/Window.h"
#include "player/MediaRemote.h"
#include "player/Player.h"

namespace quorvane {

class MediaControls final : public IdleHandler {
  public:
    MediaControls(Player& player, platform::GlWindow& window);

    // Offers the player on the session bus, when there is one.
    void start();
    // Takes the requests that came and tells the bus the state; never more work.
    bool onIdle() override;

  private:
    platform::MprisState currentState();

    Player& player;
    platform::GlWindow& window;
    MediaRemote remote;
    platform::MprisService service;
};

// The installed application icon as a file:// address (in a build tree, the icon built beside
// the program); empty when there is none.
std::string applicationIconUrl();

}  // namespace quorvane
