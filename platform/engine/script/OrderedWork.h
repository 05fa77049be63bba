#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
/// Each job has a weight (the memory its result holds, say): no job starts while the jobs from
/// the one the owner waits for up to it would weigh more than `maxAhead`, except that one
/// itself. So results the owner has not taken yet never hold much more than maxAhead.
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

    /// Owner's thread, once: hands over weights.size() jobs, which the helpers begin taking
    /// at once, never running further ahead of the owner than maxAhead of weight.
    void start(const std::vector<uint64_t>& weights, uint64_t maxAhead, Job job);
    /// Owner's thread only, after start(), with indices that only grow: returns once job(index)
    /// has run, and what it wrote is then visible; the owner is then done with every result
    /// before `index`. `index` must be below the count.
    void waitFor(size_t index);
    /// The helper threads that were started.
    size_t helpers() const { return threads.size(); }

private:
    // Takes the next job, when it is unstarted and within reach of the owner, and runs it;
    // false when none is (or stopping).
    bool runNext();
    // Whether job `index` is within `reach` of weight from the owner's job; true past the
    // last job (nothing to hold back).
    bool within(size_t index, uint64_t reach) const;
    void helperLoop();

    size_t count = 0;  // set by start(), read by helpers after `started`
    Job job;
    std::vector<uint64_t> before;  // weight of the jobs before each index
    uint64_t maxAhead = 0;
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<size_t> next{0};
    std::atomic<size_t> owner{0};  // the job the owner waits for (done with those before)
    std::atomic<bool> stopping{false};
    bool started = false;         // under `lock`
    std::atomic<int> waiting{0};  // owner blocked on `woken`: helpers then signal
    std::atomic<int> held{0};     // helpers blocked on `woken` until the owner catches up
    std::mutex lock;
    std::condition_variable woken;  // a job is done, jobs have come, or the owner moved on
    std::vector<std::thread> threads;
};

}  // namespace engine
