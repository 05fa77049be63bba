// Jobs run on helper threads and taken in order by their owner, who helps while it waits.
#include "engine/script/OrderedWork.h"

#include <system_error>

namespace engine {

OrderedWork::OrderedWork(unsigned threadCount) {
    const unsigned wanted = threadCount > 1 ? threadCount - 1 : 0;
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            threads.emplace_back(&OrderedWork::helperLoop, this);
        } catch (const std::system_error&) {
            break;  // fewer helpers; the owner runs what they would have
        }
    }
}

OrderedWork::~OrderedWork() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping.store(true);
    }
    woken.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void OrderedWork::start(const std::vector<uint64_t>& weights, uint64_t reach, Job work) {
    {
        std::lock_guard<std::mutex> guard(lock);
        count = weights.size();
        job = std::move(work);
        before.assign(count + 1, 0);
        for (size_t i = 0; i < count; ++i) {
            before[i + 1] = before[i] + weights[i];
        }
        maxAhead = reach;
        done.reset(new std::atomic<bool>[count]);
        for (size_t i = 0; i < count; ++i) {
            done[i].store(false, std::memory_order_relaxed);
        }
        started = true;
    }
    woken.notify_all();
}

bool OrderedWork::within(size_t index, uint64_t reach) const {
    const size_t from = owner.load();
    return index >= count || index <= from || before[index + 1] - before[from] <= reach;
}

bool OrderedWork::runNext() {
    size_t index = next.load();
    do {
        if (stopping.load(std::memory_order_relaxed) || index >= count ||
            !within(index, maxAhead)) {
            return false;
        }
    } while (!next.compare_exchange_weak(index, index + 1));
    job(index);
    // Sequentially consistent with `waiting`: either the owner sees this job done, or this
    // thread sees the owner waiting and wakes it.
    done[index].store(true);
    if (waiting.load() > 0) {
        std::lock_guard<std::mutex> guard(lock);
        woken.notify_all();
    }
    return true;
}

void OrderedWork::helperLoop() {
    {
        std::unique_lock<std::mutex> guard(lock);
        woken.wait(guard, [&] { return started || stopping.load(); });
    }
    for (;;) {
        if (runNext()) {
            continue;
        }
        if (stopping.load() || next.load() >= count) {
            return;
        }
        // Too far ahead of the owner: wait until half the reach is free again, so that a
        // wake-up is worth many jobs.
        held.fetch_add(1);
        {
            std::unique_lock<std::mutex> guard(lock);
            woken.wait(guard, [&] {
                const size_t index = next.load();
                return stopping.load() || index >= count || within(index, maxAhead / 2);
            });
        }
        held.fetch_sub(1);
    }
}

void OrderedWork::waitFor(size_t index) {
    // Sequentially consistent with `held`: a held helper either sees the owner's new place
    // or is woken here.
    owner.store(index);
    if (held.load() > 0 && within(next.load(), maxAhead / 2)) {
        std::lock_guard<std::mutex> guard(lock);
        woken.notify_all();
    }
    while (!done[index].load(std::memory_order_acquire)) {
        if (runNext()) {
            continue;
        }
        // The job is running on a helper.
        waiting.fetch_add(1);
        {
            std::unique_lock<std::mutex> guard(lock);
            woken.wait(guard, [&] { return done[index].load(); });
        }
        waiting.fetch_sub(1);
    }
}

}  // namespace engine
