#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

// Hands out the rays of one run in small runs of consecutive indices, to whichever thread
// asks first, so that every thread keeps its lanes full until the run is out of rays.
class RaySource {
  public:
    RaySource(std::atomic<std::size_t>& next, std::size_t total, std::size_t grain)
        : cursor(next), count(total), step(grain) {}
    // The next run [begin, end); false, leaving both alone, once every ray has been handed
    // out.
    bool take(std::size_t& begin, std::size_t& end) {
        const std::size_t first = cursor.fetch_add(step, std::memory_order_relaxed);
        if (first >= count) return false;
        begin = first;
        end = first + step < count ? first + step : count;
        return true;
    }

  private:
    std::atomic<std::size_t>& cursor;
    std::size_t count;
    std::size_t step;
};

// Casts the rays of a band on the calling thread and on helper threads, one per further
// hardware thread, kept for the life of the pool. Results go to disjoint cache entries and do
// not depend on the split, so any number of threads and any lane width give the same hits.
class RayPool {
  public:
    // Called once per thread of a run; takes rays from the source until it is empty and
    // returns the field evaluations made.
    using Work = std::function<std::uint64_t(RaySource& source)>;

    RayPool();
    RayPool(const RayPool&) = delete;
    RayPool& operator=(const RayPool&) = delete;
    ~RayPool();

    // Runs work for [0, count) on every thread of the pool and returns the sum of its results.
    std::uint64_t run(std::size_t count, const Work& work);

    // Threads that cast, the calling one included: the machine's hardware threads by default.
    // Helpers start on first use.
    void setThreads(int n);
    int threads() const { return threadCount; }

    // SIMD lanes per field evaluation: 1, 4, 8 or 16, at most widestLanes(); the widest the
    // CPU runs by default. A narrower width gives the same hits, only slower.
    void setLanes(int n);
    int lanes() const { return laneCount; }

    // Starts the helper threads a run will use, if they have not started yet, and returns
    // how many there are. Every run does it too; a run on another thread than the one that
    // made the pool needs it first where only that one can start threads (the page's main
    // thread).
    int startHelpers();

    // Runs so far that helper threads took part in.
    std::uint64_t sharedRuns() const { return runsShared; }

  private:
    void helperLoop(int index);
    void stopHelpers();

    int threadCount;
    int laneCount;
    std::vector<std::thread> helpers;
    std::mutex starting;  // held while helpers are started
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    bool stopping = false;
    std::uint64_t generation = 0;
    int helpersBusy = 0;
    int helpersWanted = 0;  // helpers taking part in the current run
    const Work* current = nullptr;
    std::size_t total = 0;
    std::size_t grain = 1;
    std::atomic<std::size_t> next{0};
    std::uint64_t helperSum = 0;
    std::uint64_t runsShared = 0;
};

// The widest lane count this CPU runs (16 with AVX-512F, 8 with AVX2, else 4), and the
// instruction set a lane count is compiled for.
int widestLanes();
const char* laneInstructionSet(int lanes);

}  // namespace quorvane
