/*
 * Hands one value at a time to a worker thread made at the first start. start waits for earlier
 * work, stores the argument, sets pending and wakes loop, which runs the work and clears pending;
 * wait and the destructor sleep until then. The mutex guards argument, pending and ending.
 */
#include "timeline/AheadThread.h"

#include <system_error>
#include <utility>

namespace quorvane {

AheadThread::AheadThread(std::function<void(double)> work_) : work(std::move(work_)) {}

bool AheadThread::available() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

AheadThread::~AheadThread() {
    if (!thread.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return !pending; });
        // Set only once nothing is pending, because loop tests ending first and would drop waiting
        // work.
        ending = true;
    }
    wake.notify_one();
    thread.join();
}

bool AheadThread::start(double value) {
    if (!available()) return false;
    wait();
    if (!thread.joinable()) {
        try {
            thread = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            return false;  // no thread to be had: the drawing thread does the work itself
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        argument = value;
        pending = true;
    }
    wake.notify_one();
    return true;
}

void AheadThread::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return !pending; });
}

void AheadThread::loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return ending || pending; });
        if (ending) return;
        const double value = argument;
        // The work runs unlocked with pending still true, so wait can sleep on done meanwhile.
        lock.unlock();
        work(value);
        lock.lock();
        pending = false;
        done.notify_all();
    }
}

}  // namespace quorvane
