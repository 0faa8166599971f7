#pragma once

namespace quorvane {

// Keeps the player at or under the display's refresh rate where the display does not pace the
// swaps itself (no swap interval in force, or a driver whose swaps return at once all the
// same): a frame then waits for its turn, sleeping, instead of being drawn as often as the CPU
// allows. Where the swaps wait for the display it asks for no wait. Times are in seconds on
// any steady clock.
class FramePacer {
  public:
    // `refreshRate` in Hz (0 or less where the driver does not say: 60 is taken); `swapsWait`
    // when a swap interval is in force.
    void start(double refreshRate, bool swapsWait);
    // How long to wait at `now` before the next frame may begin; 0 when it may begin now.
    double delayBefore(double now) const;
    // A frame begins at `now` (after the wait).
    void frameBegun(double now);
    // Its swap returned at `now`. Swaps that keep coming back far quicker than the display
    // refreshes show that it does not pace them: the pacer then does.
    void frameShown(double now);

    bool displayPaces() const { return swapsWait; }
    double period() const { return refreshPeriod; }

  private:
    double refreshPeriod = 1.0 / 60.0;
    bool swapsWait = false;
    bool begun = false;
    double due = 0.0;  // the earliest start of the next frame
    bool anyShown = false;
    double shown = 0.0;  // when the last swap returned
    int quickSwaps = 0;  // in a row
};

}  // namespace quorvane
