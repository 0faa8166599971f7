#pragma once

// A thread that runs one piece of work at a time for the drawing thread: the work of a coming
// frame that can be done while the drawing thread waits for that frame (in the page, while the
// browser waits for the next animation frame).
//
// Threads: every member function is the drawing thread's. Between start and the next wait,
// the work owns whatever it touches; the drawing thread leaves that alone until wait returns.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvane {

class AheadThread {
  public:
    // `work` is what start runs, given start's argument.
    explicit AheadThread(std::function<void(double)> work);
    AheadThread(const AheadThread&) = delete;
    AheadThread& operator=(const AheadThread&) = delete;
    // Waits for the work that runs, then ends the thread.
    ~AheadThread();

    // Whether this build has threads (the page's module for hosts without cross-origin
    // isolation has none).
    static bool available();
    // Runs work(argument) on the thread, after waiting for the work before; false when there
    // is no thread to run it (nothing ran).
    bool start(double argument);
    // Returns once no work runs.
    void wait();

  private:
    void loop();

    std::function<void(double)> work;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    double argument = 0.0;
    bool pending = false;  // started and not finished
    bool ending = false;
    std::thread thread;
};

}  // namespace quorvane
