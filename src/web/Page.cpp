/*
 * Carries the program's calls into the page's JavaScript. The functions in quorvane::web turn
 * flags into 0 or 1 and pass strings as pointers, which the EM_JS bodies decode with UTF8ToString
 * before they return. Calls that need globalThis.quorvanePage do nothing when the page has not
 * defined it, while title and cursor go straight to the document.
 */
#include "web/Page.h"

#include <emscripten/emscripten.h>

#include <cstdio>

extern "C" void quorvane_audio_helpers();
extern "C" void quorvane_audio_suspend(int suspended);

// clang-format off
EM_JS(void, quorvane_page_message, (const char* text), {
    if (globalThis.quorvanePage) globalThis.quorvanePage.message(UTF8ToString(text));
});
EM_JS(void, quorvane_page_ended, (), {
    if (globalThis.quorvanePage) globalThis.quorvanePage.ended();
});
EM_JS(void, quorvane_page_title, (const char* title), {
    document.title = UTF8ToString(title);
});
EM_JS(void, quorvane_page_fullscreen, (), {
    if (globalThis.quorvanePage) globalThis.quorvanePage.toggleFullscreen();
});
// Without quorvanePage, only the browser's own fullscreen element counts.
EM_JS(int, quorvane_page_is_fullscreen, (), {
    if (globalThis.quorvanePage) return globalThis.quorvanePage.isFullscreen() ? 1 : 0;
    return document.fullscreenElement != null ? 1 : 0;
});
EM_JS(void, quorvane_page_media_start, (const char* title, const char* artist, double length), {
    if (globalThis.quorvanePage) {
        globalThis.quorvanePage.mediaStart(UTF8ToString(title), UTF8ToString(artist), length);
    }
});
EM_JS(void, quorvane_page_media_end, (), {
    if (globalThis.quorvanePage) globalThis.quorvanePage.mediaEnd();
});
EM_JS(void, quorvane_page_media_state, (int playing, double position, double length), {
    if (globalThis.quorvanePage) globalThis.quorvanePage.mediaState(playing !== 0, position, length);
});
// The pointer is a byte address, but HEAPF64 counts in doubles, hence the shift by 3: address 4096
// gives index 512, and the edges fill 512 to 515. The caller must provide room for four doubles.
EM_JS(void, quorvane_page_safe_area, (double* insets), {
    const edges = globalThis.quorvanePage ? globalThis.quorvanePage.safeArea() : [ 0, 0, 0, 0 ];
    for (let i = 0; i < 4; ++i) HEAPF64[(insets >> 3) + i] = edges[i];
});
EM_JS(void, quorvane_page_state, (const char* text), {
    if (globalThis.quorvanePage) globalThis.quorvanePage.state(UTF8ToString(text));
});
// An empty value removes the inline style, so the page's stylesheet decides the cursor again.
EM_JS(void, quorvane_page_cursor, (int hidden), {
    const canvas = document.getElementById("canvas");
    if (canvas) canvas.style.cursor = hidden ? "none" : "";
});
// clang-format on

namespace quorvane::web {

void showPageMessage(const char* text) {
    // Written to stderr as well, so the text is not lost when there is no quorvanePage.
    std::fprintf(stderr, "%s\n", text);
    quorvane_page_message(text);
}

void pageEnded() { quorvane_page_ended(); }

void setPageTitle(const char* title) { quorvane_page_title(title); }

void keepAudioHelpers() { quorvane_audio_helpers(); }

void setAudioSuspended(bool suspended) { quorvane_audio_suspend(suspended ? 1 : 0); }

void toggleFullscreen() { quorvane_page_fullscreen(); }

bool pageFullscreen() { return quorvane_page_is_fullscreen() != 0; }

void setCursorHidden(bool hidden) { quorvane_page_cursor(hidden ? 1 : 0); }

void startPageMedia(const char* title, const char* artist, double length) {
    quorvane_page_media_start(title, artist, length);
}

void endPageMedia() { quorvane_page_media_end(); }

void setPageMediaState(bool playing, double position, double length) {
    quorvane_page_media_state(playing ? 1 : 0, position, length);
}
Insets canvasSafeArea() {
    double edges[4] = {};
    quorvane_page_safe_area(edges);
    // Edges are matched by position: safeArea() must list them in the order Insets declares its
    // fields.
    return {edges[0], edges[1], edges[2], edges[3]};
}

void announceState(const char* text) { quorvane_page_state(text); }

}  // namespace quorvane::web
