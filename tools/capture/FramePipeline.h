#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::capture {

// Hands read-back frames from the drawing thread to a writer thread through a few buffers, so
// the next frame is drawn while the last one is converted, encoded or saved. The drawing thread
// waits only when every buffer is still queued; the writer only when none is.
class FramePipeline {
  public:
    // Runs on the writer thread for each frame in order; false with `error` set stops it.
    using Consume =
        std::function<bool(const std::vector<std::uint8_t>& frame, long index, std::string& error)>;

    FramePipeline(std::size_t buffers, Consume consume);
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;
    // Joins the writer; frames still queued are dropped.
    ~FramePipeline();

    // A free buffer to read the next frame into; waits while every buffer is queued.
    std::vector<std::uint8_t>& acquire();
    // Queues the buffer from acquire() as frame `index`. False once the writer has failed.
    bool submit(long index);
    // Waits until every queued frame is consumed and stops the writer. False with the writer's
    // error when a frame failed.
    bool finish(std::string& error);

  private:
    void run();

    Consume consume;
    std::vector<std::vector<std::uint8_t>> storage;
    std::deque<std::size_t> freeBuffers;
    std::deque<std::pair<std::size_t, long>> queued;
    std::size_t current = 0;  // the buffer handed out by acquire()
    std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;
    bool failed = false;
    std::string failure;
    std::thread writer;
};

}  // namespace quorvane::capture
