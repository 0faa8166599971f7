// The program in the page: the page's script calls these once the module is loaded.
#include <emscripten/emscripten.h>

#include <cstdint>

#include "cli/Limits.h"
#include "effects/surfaces/AheadPasses.h"
#include "fixedfunction/FixedFunction.h"
#include "player/Banner.h"
#include "web/WebPlayer.h"

using quorvane::web::WebPlayer;

extern "C" {

// Builds the effects while the page says "preparing", before Run is offered.
EMSCRIPTEN_KEEPALIVE int quorvane_prepare() { return WebPlayer::instance().prepare() ? 0 : 1; }

// The Run button: the click that also lets the page start its audio.
EMSCRIPTEN_KEEPALIVE int quorvane_run(int windowed, int width, int height, int colorDepth,
                                      double audioDelayMs, int volumePercent, int loop) {
    quorvane::DisplaySettings settings;
    settings.fullscreen = windowed == 0;
    settings.width = width;
    settings.height = height;
    settings.colorDepth = colorDepth;
    return WebPlayer::instance().run(settings, audioDelayMs, volumePercent, loop != 0) ? 0 : 1;
}

// The page's Media Session: one of its actions, by name, with the time or offset it carries.
EMSCRIPTEN_KEEPALIVE void quorvane_media(const char* action, double value) {
    WebPlayer::instance().mediaAction(action, value);
}

// The bound of the form's audio delay, either way, in milliseconds.
EMSCRIPTEN_KEEPALIVE double quorvane_max_audio_delay_ms() { return quorvane::cli::maxAudioDelayMs; }

// Test hooks: the piece's time and the music's heard position, in seconds.
EMSCRIPTEN_KEEPALIVE double quorvane_demo_time() { return WebPlayer::instance().demoTime(); }
EMSCRIPTEN_KEEPALIVE double quorvane_heard_time() { return WebPlayer::instance().heardTime(); }
EMSCRIPTEN_KEEPALIVE int quorvane_sound_aligned() {
    return WebPlayer::instance().soundAligned() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void quorvane_end() { WebPlayer::instance().end(); }

EMSCRIPTEN_KEEPALIVE const std::uint8_t* quorvane_frame_at(double t, int width, int height) {
    return WebPlayer::instance().frameAt(t, width, height);
}

EMSCRIPTEN_KEEPALIVE int quorvane_bench_start(int width, int height) {
    return WebPlayer::instance().benchStart(width, height) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* quorvane_bench_frame(double t, double next) {
    return WebPlayer::instance().benchFrame(t, next);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* quorvane_bench_pixels() {
    return WebPlayer::instance().benchPixels();
}

// Surface passes cast ahead that frames drew, since the effects were built.
EMSCRIPTEN_KEEPALIVE double quorvane_ahead_taken() {
    return static_cast<double>(WebPlayer::instance().aheadPassesTaken());
}

// 1 once the page can cast surfaces ahead (the module without threads: once its worker runs).
EMSCRIPTEN_KEEPALIVE int quorvane_ahead_available() {
    return quorvane::AheadPasses::available() ? 1 : 0;
}

// Passes cast ahead for the next frame that are not ready yet.
EMSCRIPTEN_KEEPALIVE int quorvane_ahead_outstanding() {
    return WebPlayer::instance().aheadPassesOutstanding();
}

EMSCRIPTEN_KEEPALIVE double quorvane_bench_draw_ms() { return WebPlayer::instance().benchDrawMs(); }

// Bytes of vertices and indices sent to the GPU since the last call (the benchmark's).
EMSCRIPTEN_KEEPALIVE double quorvane_uploaded_bytes() {
    return static_cast<double>(quorvane::web::takeUploadedBytes());
}

// The settings form's banner, the same picture as the desktop dialog's.
EMSCRIPTEN_KEEPALIVE int quorvane_banner_width() { return quorvane::bannerWidth; }
EMSCRIPTEN_KEEPALIVE int quorvane_banner_height() { return quorvane::bannerHeight; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quorvane_banner_rgb() { return quorvane::bannerRgb; }
}

// Nothing runs before the Run button; the runtime stays alive for the page's calls.
int main() { return 0; }
