#pragma once

// The page's AudioWorklet output as the player drives it; the output itself is the platform
// layer's (openWorkletOutput in platform/SoundOutput.h).
namespace quorvane::web {

// Forgets the audio mixed and not yet played, so that what is mixed next is heard next; the
// music is placed at `placedAt` seconds, or where it was when that is negative.
void dropQueuedAudio(double placedAt = -1.0);
// True once the audio mixed after the last drop plays steadily (and always without a
// worklet): from then on the heard position follows the output's clock.
bool audioFlowing();

}  // namespace quorvane::web
