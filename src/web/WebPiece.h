#pragma once

#include <cstdint>
#include <vector>

#include "timeline/Sequencer.h"

namespace quorvane {
class AheadPasses;
}

namespace quorvane::web {

// The piece as the page runs it: effects built from the demo script, drawn at a time.
class WebPiece {
  public:
    WebPiece() = default;
    WebPiece(const WebPiece&) = delete;
    WebPiece& operator=(const WebPiece&) = delete;
    ~WebPiece();

    // Fresh effects with the shared random sequence from its start, as a new run of the player
    // builds them. Needs the context current: effects load their pictures now.
    void build();
    // Destroys the effects, then the texture objects they made.
    void teardown();
    bool built() const { return isBuilt; }

    // Puts rows, simulations and the shared random sequence where a run from 0 at fps frames
    // per second stands at t, so the next frame drawn at t is that run's frame (exact seek).
    void seek(double t, double fps);
    // One frame at demo time t: the frame state, then the active rows.
    void drawFrame(double t);
    // Starts the work of the frame at t that runs on other threads (the surfaces' rays, the
    // simulations' steps), so that frame finds it done; needs the band's viewport set. False
    // when there is none.
    bool workAhead(double t);
    const std::vector<std::int32_t>& activeRows() const { return sequencer.getActiveRows(); }
    // Surface passes cast ahead that frames drew, since the effects were built.
    std::uint64_t aheadPassesTaken() const;
    // Passes cast ahead for the next frame whose batches are not ready yet.
    int aheadPassesOutstanding() const;

    // Scene starts (the distinct start times of the script's rows), ascending, 0 first.
    static const std::vector<double>& sceneStarts();

  private:
    // The surfaces' passes cast ahead, once the piece is built.
    const AheadPasses* aheadPasses() const;

    Sequencer sequencer;
    bool isBuilt = false;
};

}  // namespace quorvane::web
