#pragma once

// A main-thread stand-in for HTTP tests: posted functions wait in a queue until the test's
// own thread pumps them, as the engine's main-thread queue does once per frame.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/http/HttpClient.h"

namespace zeltest {

class MainQueue {
public:
    /// The function to hand to HttpClient; callable from any thread.
    engine::HttpClient::Post poster() {
        return [this](std::function<void()> fn) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(fn));
        };
    }

    /// Runs the functions queued so far, on the calling thread (one "frame").
    void pump() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now.swap(queue);
        }
        for (auto& fn : now) {
            fn();
        }
    }

    /// Pumps every millisecond until `until` holds or `seconds` pass; whether it held.
    bool pumpUntil(const std::function<bool()>& until, double seconds = 10.0) {
        return everyMillisecondUntil(until, seconds, [this] { pump(); });
    }

    /// Functions posted and not yet run.
    size_t pending() const {
        std::lock_guard<std::mutex> lock(mutex);
        return queue.size();
    }

    /// Waits, running nothing, until `until` holds or `seconds` pass; whether it held. Lets a
    /// test act while the worker's news is known to be on its way but not yet seen.
    bool waitUntil(const std::function<bool()>& until, double seconds = 20.0) const {
        return everyMillisecondUntil(until, seconds, [] {});
    }

    /// waitUntil() at least `count` functions are queued.
    bool waitForPending(size_t count) const {
        return waitUntil([&] { return pending() >= count; });
    }

private:
    // Checks `until` every millisecond, doing `step` after each wait, until it holds or
    // `seconds` pass; whether it held.
    static bool everyMillisecondUntil(const std::function<bool()>& until, double seconds,
                                      const std::function<void()>& step) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        while (!until()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            step();
        }
        return true;
    }

    mutable std::mutex mutex;
    std::vector<std::function<void()>> queue;
};

}  // namespace zeltest
