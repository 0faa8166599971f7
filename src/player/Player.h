#pragma once

// The player's policy, once for every front end: what each action does to the clock, the music
// and the effects, when the piece ends, and what the title says. A front end (the desktop
// window, the page) turns its events into actions, draws the frames the player asks for and
// does the few things only it can (fullscreen, closing) through its Stage.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/Actions.h"
#include "player/MusicClock.h"
#include "player/Scenes.h"

namespace quorvane {

// How far the seek-back and seek-forward actions go, in seconds.
inline constexpr double seekStep = 5.0;
// A seek shows the frame a run from 0 at this rate shows (the simulations step at it too).
inline constexpr double seekFrameRate = 60.0;
// How far the volume actions move the music's level (0..1).
inline constexpr double volumeStep = 0.1;

// What the player asks of its front end.
class Stage {
  public:
    virtual ~Stage() = default;
    // Puts the effects where a run from 0 at `fps` frames per second stands at `t`, for the size
    // the next frame is drawn at, so that frame is that run's.
    virtual void seekPiece(double t, double fps) = 0;
    // The rows the last frame drew, in drawing order.
    virtual const std::vector<std::int32_t>& activeRows() const = 0;
    virtual void setTitle(const char* title) = 0;
    virtual void toggleFullscreen() = 0;
    // The music's level in our own mix, 0 (silent) to 1 (as mastered); never the system's.
    virtual void setVolume(double gain) = 0;
    // Ends the run: the desktop closes its window, the page shows its form again.
    virtual void close() = 0;
};

class Player {
  public:
    // `title` is the window's plain title; the time and rows are added once the person pauses
    // or seeks.
    Player(MusicClock& clock, Stage& stage, SceneList scenes, std::string title);

    void perform(Action action);
    // A key by its name (Actions.h): while the help shows, any key closes it and does nothing
    // else. True when the key was the player's.
    bool pressKey(std::string_view key, bool alt);
    // Puts the piece, the music and the clock at `t` seconds, within 0..demoEndTime (a paused
    // piece stays paused): the next frame is the one a run from 0 shows at t.
    void seekTo(double t);
    void togglePause();

    // False while the picture is to stay as it is (paused, nothing changed): the front end may
    // wait for its next event.
    bool wantsFrame() const { return redraw || !clock.isPaused(); }
    // Before a frame: the time to draw at. A paused piece is put back at its moment first, so
    // it draws the same picture, not a frame later. The first frame at or after the end asks
    // the stage to close; that frame is still drawn.
    double beginFrame();
    // After the frame at `t` is shown: the title follows it.
    void frameShown(double t);
    // The picture must be drawn again (resized, exposed, a new buffer).
    void invalidate() { redraw = true; }

    double demoTime() { return clock.demoTime(); }
    bool isPaused() const { return clock.isPaused(); }
    // Whether the study overlay is to be drawn over the picture.
    bool overlayShown() const { return overlay; }
    // The help page over the picture; a click or any key closes it.
    bool helpShown() const { return help; }
    void closeHelp();

    // The music's level, 0..1 (rounded to whole volumeSteps by the volume actions), and
    // whether it is muted; the stage hears the level that results at every change.
    void setVolume(double level);
    double getVolume() const { return volume; }
    void setMuted(bool muted);
    bool isMuted() const { return muted; }
    // At the end the piece goes on from 0, as a run from 0 shows it, instead of closing.
    void setLoop(bool loop) { looping = loop; }
    bool loops() const { return looping; }
    const SceneList& scenes() const { return sceneList; }
    // The seeks made so far, the loop's return to 0 included: where the time jumped, which the
    // platform's media controls are told.
    std::uint64_t getSeekCount() const { return seekCount; }
    // "TITLE  63.4 s  rows 33 27" ("rows none" when nothing was drawn).
    const std::string& titleText(double t, const std::vector<std::int32_t>& rows);

  private:
    MusicClock& clock;
    Stage& stage;
    SceneList sceneList;
    std::string title;
    // A paused piece draws only when something changed.
    bool redraw = true;
    // Once the person has paused or sought, the title tells the time and the rows drawn.
    bool timeInTitle = false;
    bool overlay = false;
    bool help = false;
    double volume = 1.0;
    bool muted = false;
    bool looping = false;
    std::uint64_t seekCount = 0;
    std::string text;
    std::string shownTitle;
};

}  // namespace quorvane
