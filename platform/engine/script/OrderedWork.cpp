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

void OrderedWork::start(size_t jobs, Job work) {
    {
        std::lock_guard<std::mutex> guard(lock);
        count = jobs;
        job = std::move(work);
        done.reset(new std::atomic<bool>[jobs]);
        for (size_t i = 0; i < jobs; ++i) {
            done[i].store(false, std::memory_order_relaxed);
        }
        started = true;
    }
    woken.notify_all();
}

bool OrderedWork::runNext() {
    if (stopping.load(std::memory_order_relaxed)) {
        return false;
    }
    const size_t index = next.fetch_add(1);
    if (index >= count) {
        return false;
    }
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
    while (runNext()) {
    }
}

void OrderedWork::waitFor(size_t index) {
    while (!done[index].load(std::memory_order_acquire)) {
        if (runNext()) {
            continue;
        }
        // Every job has started: this one is running on a helper.
        waiting.fetch_add(1);
        {
            std::unique_lock<std::mutex> guard(lock);
            woken.wait(guard, [&] { return done[index].load(); });
        }
        waiting.fetch_sub(1);
    }
}

}  // namespace engine
