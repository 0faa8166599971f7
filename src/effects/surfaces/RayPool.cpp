#include "effects/surfaces/RayPool.h"

#include <algorithm>
#include <system_error>

namespace quorvane {

namespace {

// Below this many rays (about 0.1 ms of work at 16 lanes) waking the helpers costs more CPU
// than the split saves time.
constexpr std::size_t minParallel = 1024;

int machineThreads() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;  // the page's module without threads casts on the main thread
#else
#if defined(__EMSCRIPTEN__)
    // The page starts one thread per core up to 8, and two more, with it (Web.cmake): the
    // caster's helpers, the surfaces' and the simulations' ahead threads and a spare. It has
    // no others.
    constexpr unsigned most = 8;
#else
    constexpr unsigned most = 256;
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, most));
#endif
}

}  // namespace

RayPool::RayPool() : threadCount(machineThreads()), laneCount(widestLanes()) {}

RayPool::~RayPool() { stopHelpers(); }

void RayPool::stopHelpers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : helpers) t.join();
    helpers.clear();
    stopping = false;
}

void RayPool::setThreads(int n) { threadCount = std::clamp(n, 1, 256); }

void RayPool::setLanes(int n) {
    const int widest = widestLanes();
    int chosen = 1;
    for (const int w : {4, 8, 16}) {
        if (w <= n && w <= widest) chosen = w;
    }
    laneCount = chosen;
}

void RayPool::helperLoop(int index) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || generation != seen; });
        if (stopping) return;
        seen = generation;
        if (index >= helpersWanted) continue;  // this run uses fewer threads
        const Work* work = current;
        lock.unlock();
        RaySource source(next, total, grain);
        const std::uint64_t sum = (*work)(source);
        lock.lock();
        helperSum += sum;
        if (--helpersBusy == 0) done.notify_one();
    }
}

int RayPool::startHelpers() {
    // The drawing thread and the ahead thread may both get here.
    std::lock_guard<std::mutex> lock(starting);
    while (static_cast<int>(helpers.size()) < threadCount - 1) {
        try {
            const int index = static_cast<int>(helpers.size());
            helpers.emplace_back([this, index] { helperLoop(index); });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: cast with those there are
        }
    }
    return static_cast<int>(helpers.size());
}

std::uint64_t RayPool::run(std::size_t count, const Work& work) {
    // Small runs of rays keep the threads finishing together; a few per lane keeps the
    // lanes busy between hand-outs.
    const std::size_t grainSize = static_cast<std::size_t>(std::max(laneCount, 4) * 4);
    const int wanted = threadCount - 1;
    if (wanted <= 0 || count < minParallel) {
        std::atomic<std::size_t> cursor{0};
        RaySource source(cursor, count, count == 0 ? 1 : count);
        return work(source);
    }
    const int taking = std::min(wanted, startHelpers());
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = &work;
        total = count;
        grain = grainSize;
        next.store(0, std::memory_order_relaxed);
        helpersWanted = taking;
        helpersBusy = taking;
        helperSum = 0;
        ++generation;
    }
    if (taking > 0) {
        ++runsShared;
        wake.notify_all();
    }
    RaySource source(next, count, grainSize);
    std::uint64_t sum = work(source);
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return helpersBusy == 0; });
    sum += helperSum;
    current = nullptr;
    return sum;
}

}  // namespace quorvane
