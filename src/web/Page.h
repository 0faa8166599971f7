#pragma once

#include "player/Controls.h"

// The page around the canvas (index.html's `quorvanePage`): what the program tells it.
namespace quorvane::web {

// A message in the page, where the player shows an error box.
void showPageMessage(const char* text);
// The piece has ended: the page shows its settings form again.
void pageEnded();
void setPageTitle(const char* title);
// Keeps the JavaScript helpers that SDL's audio output (where there is no AudioWorklet) needs
// in the build.
void keepAudioHelpers();
// Suspends or resumes the page's audio output (its AudioContext).
void setAudioSuspended(bool suspended);
// Fullscreen on or off through the browser, or the full window where it offers no
// fullscreen; needs the user's key press or click.
void toggleFullscreen();
// In fullscreen, or in the full window that stands for it.
bool pageFullscreen();
// The canvas's edges that the screen covers (a notch, rounded corners, the home indicator),
// in CSS pixels.
Insets canvasSafeArea();
// The page's live region, read by screen readers: what the piece is doing.
void announceState(const char* text);
// Hides the mouse cursor over the canvas, or shows it again.
void setCursorHidden(bool hidden);
// The piece for the page's Media Session (a lock screen, the media keys): its metadata with the
// icon as artwork, and the actions it answers; endPageMedia takes them away again.
void startPageMedia(const char* title, const char* artist, double length);
void endPageMedia();
// Whether it plays, and where it is (seconds of `length`), as the Media Session shows it.
void setPageMediaState(bool playing, double position, double length);

}  // namespace quorvane::web
