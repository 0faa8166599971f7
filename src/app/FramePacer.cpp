#include "app/FramePacer.h"

#include <algorithm>

namespace quorvane {

namespace {

// This many swaps in a row at under half the refresh period: the display does not pace them.
constexpr int quickSwapsToDistrust = 30;

}  // namespace

void FramePacer::start(double refreshRate, bool swapsWait_) {
    refreshPeriod = 1.0 / (refreshRate > 0.0 ? refreshRate : 60.0);
    swapsWait = swapsWait_;
    begun = false;
    anyShown = false;
    quickSwaps = 0;
}

double FramePacer::delayBefore(double now) const {
    if (swapsWait || !begun) return 0.0;
    return std::max(0.0, due - now);
}

void FramePacer::frameBegun(double now) {
    // On the grid while on time; a frame more than a period late starts a new grid, so a
    // stall is never made up with a burst.
    due = begun && now <= due + refreshPeriod ? due + refreshPeriod : now + refreshPeriod;
    begun = true;
}

void FramePacer::frameShown(double now) {
    if (swapsWait) {
        const bool quick = anyShown && now - shown < refreshPeriod / 2;
        quickSwaps = quick ? quickSwaps + 1 : 0;
        if (quickSwaps >= quickSwapsToDistrust) swapsWait = false;
    }
    shown = now;
    anyShown = true;
}

}  // namespace quorvane
