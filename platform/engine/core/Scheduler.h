#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace engine {

/// Per-frame callbacks, run on the main thread, plus a queue of work posted from any thread.
class Scheduler {
public:
    /// A per-frame callback; receives the seconds since its last call.
    using Callback = std::function<void(float dt)>;
    /// Identifies one scheduled callback; 0 is never issued.
    using Id = uint64_t;

    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Calls `callback` every `interval` seconds (every frame when 0) for `target`.
    /// Lower priorities run first; equal priorities in the order they were scheduled.
    /// A callback scheduled during update() first runs on the next update().
    Id schedule(Callback callback, const void* target, float interval = 0.0f, int priority = 0,
                bool paused = false);
    /// Stops one callback; safe from inside any callback, including itself.
    void unschedule(Id id);
    /// Stops every callback of `target`.
    void unscheduleAllForTarget(const void* target);
    /// Stops every callback.
    void unscheduleAll();
    /// Whether the callback is still scheduled.
    bool isScheduled(Id id) const;

    /// Suspends every callback of `target` (also ones scheduled later) until resumed.
    void pauseTarget(const void* target);
    /// Lets the callbacks of `target` run again; the paused time is not counted.
    void resumeTarget(const void* target);
    /// Whether `target` is paused.
    bool isTargetPaused(const void* target) const;

    /// Runs the due callbacks once, advancing their clocks by `dt` seconds.
    void update(float dt);

    /// Queues `fn` to run on the main thread; callable from any thread.
    void performFunctionInMainThread(std::function<void()> fn);
    /// Runs, in posting order, the functions queued before this call.
    void runFunctionsInMainThread();
    /// Number of queued main-thread functions (for checks and tests).
    size_t pendingFunctionCount() const;

private:
    struct Entry {
        Id id;
        Callback callback;
        const void* target;
        float interval;
        int priority;
        float elapsed;
        bool removed;
    };

    std::vector<Entry> entries;
    std::vector<Entry> added;
    std::set<const void*> pausedTargets;
    Id nextId = 1;
    bool updating = false;

    mutable std::mutex queueMutex;
    std::vector<std::function<void()>> queue;
    std::vector<std::function<void()>> running;

    void mergeAdded();
};

}  // namespace engine
