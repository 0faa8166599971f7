#pragma once

// The piece as every host runs it (the desktop window, the page, the capture tool): its
// effects built from the demo script, put at a moment, drawn at a time, and the work of the
// next frame started ahead. Its title and its music's file are named here once.

#include <cstdint>
#include <vector>

#include "timeline/Sequencer.h"

namespace quorvane {

class AheadPasses;

// The piece's name as windows, pages and dialogs show it.
inline constexpr const char* pieceTitle = "q u o r v a n e";
// Who made it, as media players and the platform's media controls show it.
inline constexpr const char* pieceArtist = "The quorvane developers";
// The music, relative to the folder that holds data/.
inline constexpr const char* musicPath = "data/quorvane.ogg";

class Piece {
  public:
    Piece() = default;
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    // Memory only, as teardown.
    ~Piece() { teardown(); }

    // Fresh effects with the shared random sequence from its start, as a new run builds them.
    // Needs the context current: the effects load their pictures now. An exception from an
    // effect passes on (the piece is then not built).
    void build();
    // build in steps, so that a host can answer between them: beginBuild, then buildStep
    // until it returns true. The same effects, in the same order, from the same random
    // sequence, as build makes, provided nothing else draws from it in between.
    void beginBuild();
    bool buildStep();
    // Destroys the effects, also those of a build not finished; makes no OpenGL call (their
    // textures go with the context).
    void teardown();
    bool built() const { return isBuilt; }
    // Effects exist: built, or a build begun.
    bool holdsEffects() const { return isBuilt || isBuilding; }

    // Puts rows, simulations and the shared random sequence where a run from 0 at `fps`
    // frames per second stands at t, so the next frame drawn at t is that run's (an exact
    // seek). Needs the viewport set that the next frame is drawn in.
    void seek(double t, double fps);
    // One whole frame at demo time t into the current viewport: the frame state, the active
    // rows, finished. Before build, only the cleared frame.
    void drawFrame(double t);
    // Starts the work of the frame at t that runs on other threads (the surfaces' rays, the
    // simulations' steps), so that frame finds it done; needs the viewport of that frame.
    // False when nothing was started.
    bool workAhead(double t);

    // The rows the last frame drew, in drawing order.
    const std::vector<std::int32_t>& activeRows() const { return sequencer.getActiveRows(); }
    // Surface passes cast ahead that frames drew, since the effects were built.
    std::uint64_t aheadPassesTaken() const;
    // Passes cast ahead for the next frame whose batches are not ready yet.
    int aheadPassesOutstanding() const;
    const Sequencer& getSequencer() const { return sequencer; }

  private:
    const AheadPasses* aheadPasses() const;

    Sequencer sequencer;
    bool isBuilt = false;
    bool isBuilding = false;
};

}  // namespace quorvane
