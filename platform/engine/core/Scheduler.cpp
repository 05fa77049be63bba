// Per-frame callbacks by priority, and work posted to the main thread from any thread.
#include "engine/core/Scheduler.h"

#include <algorithm>

namespace engine {

Scheduler::Id Scheduler::schedule(Callback callback, const void* target, float interval,
                                  int priority, bool paused) {
    const Id id = nextId_++;
    if (paused) {
        pausedTargets_.insert(target);
    }
    Entry entry{id, std::move(callback), target, interval < 0.0f ? 0.0f : interval,
                priority, 0.0f, false};
    added_.push_back(std::move(entry));
    if (!updating_) {
        mergeAdded();
    }
    return id;
}

void Scheduler::mergeAdded() {
    if (added_.empty()) {
        return;  // nothing new: no sort, no allocation
    }
    for (Entry& entry : added_) {
        entries_.push_back(std::move(entry));
    }
    added_.clear();
    // Stable: equal priorities keep their scheduling order.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
}

void Scheduler::unschedule(Id id) {
    for (auto* list : {&entries_, &added_}) {
        for (Entry& entry : *list) {
            if (entry.id == id) {
                entry.removed = true;
            }
        }
    }
    if (!updating_) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const Entry& e) { return e.removed; }),
                       entries_.end());
    }
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    for (auto* list : {&entries_, &added_}) {
        for (Entry& entry : *list) {
            if (entry.target == target) {
                unschedule(entry.id);
            }
        }
    }
}

void Scheduler::unscheduleAll() {
    for (auto* list : {&entries_, &added_}) {
        for (Entry& entry : *list) {
            entry.removed = true;
        }
    }
    if (!updating_) {
        entries_.clear();
        added_.clear();
    }
}

bool Scheduler::isScheduled(Id id) const {
    for (const auto* list : {&entries_, &added_}) {
        for (const Entry& entry : *list) {
            if (entry.id == id && !entry.removed) {
                return true;
            }
        }
    }
    return false;
}

void Scheduler::pauseTarget(const void* target) { pausedTargets_.insert(target); }

void Scheduler::resumeTarget(const void* target) { pausedTargets_.erase(target); }

bool Scheduler::isTargetPaused(const void* target) const {
    return pausedTargets_.count(target) != 0;
}

void Scheduler::update(float dt) {
    updating_ = true;
    // Index loop: callbacks may schedule (into added_) but never reshape entries_.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].removed || isTargetPaused(entries_[i].target)) {
            continue;
        }
        entries_[i].elapsed += dt;
        if (entries_[i].elapsed < entries_[i].interval) {
            continue;
        }
        const float elapsed = entries_[i].elapsed;
        entries_[i].elapsed = 0.0f;
        // No copy needed: during update() removal only marks, and additions wait in added_,
        // so the callback stays where it is while it runs.
        entries_[i].callback(elapsed);
    }
    updating_ = false;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return e.removed; }),
                   entries_.end());
    added_.erase(std::remove_if(added_.begin(), added_.end(),
                                [](const Entry& e) { return e.removed; }),
                 added_.end());
    mergeAdded();
}

void Scheduler::performFunctionInMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(std::move(fn));
}

void Scheduler::runFunctionsInMainThread() {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (queue_.empty()) {
            return;
        }
        running_.swap(queue_);
    }
    // Run outside the lock: a function may post more work, which waits for the next frame.
    // Both vectors keep their storage, so a steady flow of work allocates nothing.
    for (auto& fn : running_) {
        fn();
    }
    running_.clear();
}

size_t Scheduler::pendingFunctionCount() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return queue_.size();
}

}  // namespace engine
