#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvane {

// Runs the rays of one band on the calling thread and at most one helper thread. Work is
// handed out in small chunks so both finish together; results go to disjoint cache entries,
// so the outcome is the same for any split.
class RayPool {
  public:
    using Work = std::function<std::uint64_t(std::size_t begin, std::size_t end)>;

    RayPool();
    RayPool(const RayPool&) = delete;
    RayPool& operator=(const RayPool&) = delete;
    ~RayPool();

    // Calls work over [0, count) in chunks and returns the sum of its results.
    std::uint64_t run(std::size_t count, const Work& work);
    // 1 or 2 threads; the helper starts on first use.
    void setThreads(int n);
    int threads() const { return threadCount; }

  private:
    std::uint64_t drain();
    void helperLoop();

    int threadCount;
    std::thread helper;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    bool stopping = false;
    std::uint64_t generation = 0;
    bool helperBusy = false;
    const Work* current = nullptr;
    std::size_t total = 0;
    std::atomic<std::size_t> next{0};
    std::uint64_t helperResult = 0;
};

}  // namespace quorvane
