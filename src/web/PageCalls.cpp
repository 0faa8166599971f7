// What the page's script calls beside WebMain.cpp's: the preparation in steps, which keeps the
// page answering while the piece is built, and a test hook on the screen the page draws, where
// the control bar's targets lie, so a browser test can hold them against the page's safe area
// and press them where they are.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

#include "web/WebPlayer.h"

using quorvane::Box;
using quorvane::web::WebPlayer;

extern "C" {

// One step of preparing the piece for Run: 0 while there is more to do, 1 once it is ready
// (or runs), -1 after a message in the page.
EMSCRIPTEN_KEEPALIVE int quorvane_prepare_step() { return WebPlayer::instance().prepareStep(); }

// {"name": [x, y, width, height], ...} in CSS pixels of the canvas, every target of the bar
// (an empty one has no width); "{}" while the piece does not run.
EMSCRIPTEN_KEEPALIVE const char* quorvane_bar_targets() {
    static std::string json;
    json = "{";
    WebPlayer& player = WebPlayer::instance();
    if (const quorvane::BarLayout* bar = player.barTargets()) {
        const double css = player.cssPixel();
        const std::pair<const char*, const Box*> targets[] = {{"playPause", &bar->playPause},
                                                              {"mute", &bar->mute},
                                                              {"volume", &bar->volume},
                                                              {"time", &bar->time},
                                                              {"seek", &bar->seek},
                                                              {"overlay", &bar->overlay},
                                                              {"fullscreen", &bar->fullscreen},
                                                              {"exit", &bar->exit}};
        for (const auto& [name, box] : targets) {
            char item[160];
            std::snprintf(item, sizeof item, "%s\"%s\": [%.3f, %.3f, %.3f, %.3f]",
                          json.size() > 1 ? ", " : "", name, box->x / css, box->y / css,
                          box->width / css, box->height / css);
            json += item;
        }
    }
    json += "}";
    return json.c_str();
}
}
