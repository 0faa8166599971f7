#include "effects/surfaces/RayPool.h"

#include <algorithm>
#include <system_error>

namespace quorvane {

namespace {

constexpr std::size_t chunk = 64;
// Below this many rays the hand-over costs more than it saves.
constexpr std::size_t minParallel = 128;

}  // namespace

RayPool::RayPool() {
    const unsigned cores = std::thread::hardware_concurrency();
    threadCount = cores >= 2 ? 2 : 1;
}

RayPool::~RayPool() {
    if (helper.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        helper.join();
    }
}

void RayPool::setThreads(int n) { threadCount = n >= 2 ? 2 : 1; }

std::uint64_t RayPool::drain() {
    std::uint64_t sum = 0;
    for (;;) {
        const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
        if (begin >= total) break;
        sum += (*current)(begin, std::min(begin + chunk, total));
    }
    return sum;
}

void RayPool::helperLoop() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || generation != seen; });
        if (stopping) return;
        seen = generation;
        lock.unlock();
        const std::uint64_t sum = drain();
        lock.lock();
        helperResult = sum;
        helperBusy = false;
        done.notify_one();
    }
}

std::uint64_t RayPool::run(std::size_t count, const Work& work) {
    if (threadCount < 2 || count < minParallel) return work(0, count);
    if (!helper.joinable()) {
        try {
            helper = std::thread([this] { helperLoop(); });
        } catch (const std::system_error&) {
            threadCount = 1;  // no thread to be had: cast alone
            return work(0, count);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = &work;
        total = count;
        next.store(0, std::memory_order_relaxed);
        helperBusy = true;
        ++generation;
    }
    wake.notify_one();
    std::uint64_t sum = drain();
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return !helperBusy; });
    sum += helperResult;
    current = nullptr;
    return sum;
}

}  // namespace quorvane
