#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

/// Runs job(0) ... job(count - 1) on up to `threads` threads, the owner's among them, and lets
/// the owner take the results in order: waitFor(i) returns once job(i) has run, running
/// unstarted jobs on the owner's thread while it waits. With one thread (or when no thread can
/// be started) every job runs on the owner's thread, in order, inside waitFor. Jobs start in
/// index order; each runs once. A job must not throw and must touch only what is its own.
///
/// The helper threads start at construction and wait for start(), so their start-up overlaps
/// whatever the owner does before it knows the jobs.
class OrderedWork {
public:
    /// What runs for each index; results go where the job's owner reads them after waitFor.
    using Job = std::function<void(size_t index)>;

    /// Starts threads - 1 helper threads (none for 0 or 1), which wait for start().
    explicit OrderedWork(unsigned threads);
    /// Stops the helpers: jobs not yet started never start; those running finish first.
    ~OrderedWork();

    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    /// Owner's thread, once: hands over the jobs, which the helpers begin taking at once.
    void start(size_t count, Job job);
    /// Owner's thread only, after start(): returns once job(index) has run; what it wrote is
    /// then visible. `index` must be below the count.
    void waitFor(size_t index);
    /// The helper threads that were started.
    size_t helpers() const { return threads.size(); }

private:
    // Takes the next unstarted job and runs it; false when none is left (or stopping).
    bool runNext();
    void helperLoop();

    size_t count = 0;  // set by start(), read by helpers after `started`
    Job job;
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<size_t> next{0};
    std::atomic<bool> stopping{false};
    bool started = false;         // under `lock`
    std::atomic<int> waiting{0};  // owner blocked on `woken`: helpers then signal
    std::mutex lock;
    std::condition_variable woken;  // a job is done (owner waits), or jobs have come (helpers)
    std::vector<std::thread> threads;
};

}  // namespace engine
