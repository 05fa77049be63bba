// Per-frame callbacks by priority, and work posted to the main thread from any thread.
#include "engine/core/Scheduler.h"

#include <algorithm>

namespace engine {

Scheduler::Id Scheduler::schedule(Callback callback, const void* target, float interval,
                                  int priority, bool paused) {
    const Id id = nextId++;
    if (paused) {
        pausedTargets.insert(target);
    }
    Entry entry{
        id, std::move(callback), target, interval < 0.0f ? 0.0f : interval, priority, 0.0f, false};
    added.push_back(std::move(entry));
    if (!updating) {
        mergeAdded();
    }
    return id;
}

void Scheduler::mergeAdded() {
    if (added.empty()) {
        return;  // nothing new: no sort, no allocation
    }
    for (Entry& entry : added) {
        entries.push_back(std::move(entry));
    }
    added.clear();
    // Stable: equal priorities keep their scheduling order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
}

void Scheduler::unschedule(Id id) {
    for (auto* list : {&entries, &added}) {
        for (Entry& entry : *list) {
            if (entry.id == id) {
                entry.removed = true;
            }
        }
    }
    if (!updating) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const Entry& e) { return e.removed; }),
                      entries.end());
    }
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    for (auto* list : {&entries, &added}) {
        for (Entry& entry : *list) {
            if (entry.target == target) {
                unschedule(entry.id);
            }
        }
    }
}

void Scheduler::unscheduleAll() {
    for (auto* list : {&entries, &added}) {
        for (Entry& entry : *list) {
            entry.removed = true;
        }
    }
    if (!updating) {
        entries.clear();
        added.clear();
    }
}

bool Scheduler::isScheduled(Id id) const {
    for (const auto* list : {&entries, &added}) {
        for (const Entry& entry : *list) {
            if (entry.id == id && !entry.removed) {
                return true;
            }
        }
    }
    return false;
}

void Scheduler::pauseTarget(const void* target) {
    pausedTargets.insert(target);
}

void Scheduler::resumeTarget(const void* target) {
    pausedTargets.erase(target);
}

bool Scheduler::isTargetPaused(const void* target) const {
    return pausedTargets.count(target) != 0;
}

void Scheduler::update(float dt) {
    updating = true;
    // Index loop: callbacks may schedule (into added) but never reshape entries.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].removed || isTargetPaused(entries[i].target)) {
            continue;
        }
        entries[i].elapsed += dt;
        if (entries[i].elapsed < entries[i].interval) {
            continue;
        }
        const float elapsed = entries[i].elapsed;
        entries[i].elapsed = 0.0f;
        // No copy needed: during update() removal only marks, and additions wait in added,
        // so the callback stays where it is while it runs.
        entries[i].callback(elapsed);
    }
    updating = false;
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.removed; }),
        entries.end());
    added.erase(
        std::remove_if(added.begin(), added.end(), [](const Entry& e) { return e.removed; }),
        added.end());
    mergeAdded();
}

void Scheduler::performFunctionInMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(queueMutex);
    queue.push_back(std::move(fn));
}

void Scheduler::runFunctionsInMainThread() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (queue.empty()) {
            return;
        }
        running.swap(queue);
    }
    // Run outside the lock: a function may post more work, which waits for the next frame.
    // Both vectors keep their storage, so a steady flow of work allocates nothing.
    for (auto& fn : running) {
        fn();
    }
    running.clear();
}

size_t Scheduler::pendingFunctionCount() const {
    std::lock_guard<std::mutex> lock(queueMutex);
    return queue.size();
}

}  // namespace engine
