// Monotonic seconds for the connection engine's timers, with the test seam that steps them.
#include "net/NetClock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace zelframe {
namespace {
std::atomic<int64_t> g_offsetMs{0};
std::atomic<bool> g_frozen{false};
std::atomic<int64_t> g_frozenAtMs{0};

// The mutex and the map are built on first use, so they also work during static initialization of
// other files.
std::mutex& listenerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<int, std::function<void()>>& listeners() {
    static std::map<int, std::function<void()>> all;
    return all;
}

int64_t bootMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
// Holds the lock while the listeners run, so a removal waits for a running pass to end. A listener
// that added or removed one would lock the same mutex again.
void notifyListeners() {
    std::lock_guard<std::mutex> lock(listenerMutex());
    for (const auto& entry : listeners()) {
        entry.second();
    }
}
}  // namespace

int NetClock::nowSec() {
    const int64_t base = g_frozen.load() ? g_frozenAtMs.load() : bootMs();
    // Below zero, -1 ms gives -1 and so does -1000 ms, while -1001 ms gives -2.
    const int64_t ms = base + g_offsetMs.load(std::memory_order_relaxed);
    // Floor division keeps whole seconds exact when a test moves the clock below zero.
    return static_cast<int>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

bool NetClock::bootTimeOf(int64_t second, timespec* at) {
    if (g_frozen.load()) {
        return false;
    }
    // nowSec() reaches `second` once boot ms + offset >= second * 1000.
    const int64_t ms = std::max<int64_t>(second * 1000 - g_offsetMs.load(), 1);
    // Second 12 with an offset of 2500 ms gives 9500 ms: 9 s and 500000000 ns. The minimum of 1 ms
    // keeps the result above zero.
    at->tv_sec = static_cast<time_t>(ms / 1000);
    at->tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    return true;
}

void NetClock::advanceForTesting(int64_t ms) {
    g_offsetMs.fetch_add(ms, std::memory_order_relaxed);
    notifyListeners();
}

void NetClock::freezeForTesting() {
    // The time is stored before the flag, so a thread that sees the clock frozen reads the new
    // time.
    g_frozenAtMs.store(bootMs());
    g_frozen.store(true);
    notifyListeners();
}

void NetClock::resetForTesting() {
    g_offsetMs.store(0, std::memory_order_relaxed);
    g_frozen.store(false);
    notifyListeners();
}

int NetClock::addStepListener(std::function<void()> listener) {
    static int lastId = 0;
    std::lock_guard<std::mutex> lock(listenerMutex());
    // Ids count up from 1 and are not reused after a removal.
    listeners()[++lastId] = std::move(listener);
    return lastId;
}

void NetClock::removeStepListener(int id) {
    std::lock_guard<std::mutex> lock(listenerMutex());
    listeners().erase(id);
}

}  // namespace zelframe
