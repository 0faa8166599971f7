/*
 * Passes frame buffers by index between the drawing thread and one writer thread. acquire() takes
 * an index from the free list, submit() queues it with its frame number, and run() consumes it and
 * puts it back. One mutex guards both lists and the flags. Only one index is remembered in
 * current, so each acquire() needs its submit() before the next.
 */
#include "FramePipeline.h"

namespace quorvane::capture {

FramePipeline::FramePipeline(std::size_t buffers, Consume consume_)
    : consume(std::move(consume_)), storage(buffers < 2 ? 2 : buffers) {
    for (std::size_t i = 0; i < storage.size(); ++i) freeBuffers.push_back(i);
    // Started last, once the free list is filled.
    writer = std::thread([this] { run(); });
}

FramePipeline::~FramePipeline() {
    {
        std::lock_guard lock(mutex);
        closing = true;
        queued.clear();
    }
    changed.notify_all();
    if (writer.joinable()) writer.join();
}

std::vector<std::uint8_t>& FramePipeline::acquire() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !freeBuffers.empty(); });
    current = freeBuffers.front();
    freeBuffers.pop_front();
    return storage[current];
}

bool FramePipeline::submit(long index) {
    {
        std::lock_guard lock(mutex);
        if (failed) {
            freeBuffers.push_back(current);
            return false;
        }
        queued.emplace_back(current, index);
    }
    changed.notify_all();
    return true;
}

bool FramePipeline::finish(std::string& error) {
    {
        std::lock_guard lock(mutex);
        closing = true;
    }
    changed.notify_all();
    if (writer.joinable()) writer.join();
    // The writer has been joined, so failed and failure can be read without the lock.
    if (failed) error = failure;
    return !failed;
}

void FramePipeline::run() {
    for (;;) {
        std::pair<std::size_t, long> job;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !queued.empty() || closing; });
            // closing alone does not stop the writer: finish() lets the queue drain, while the
            // destructor empties it first.
            if (queued.empty()) return;
            job = queued.front();
            queued.pop_front();
        }
        std::string error;
        // Runs unlocked, so drawing goes on meanwhile; this index is in neither list.
        const bool ok = consume(storage[job.first], job.second, error);
        {
            std::lock_guard lock(mutex);
            freeBuffers.push_back(job.first);
            if (!ok) {
                failed = true;
                failure = error;
                // Queued buffers go back, so a drawing thread waiting in acquire() wakes.
                for (const auto& q : queued) freeBuffers.push_back(q.first);
                queued.clear();
            }
        }
        changed.notify_all();
        if (!ok) return;
    }
}

}  // namespace quorvane::capture
