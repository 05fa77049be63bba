// Monotonic seconds for the connection engine's timers.
#include "net/NetClock.h"

#include <time.h>

#include <atomic>

namespace zelframe {
namespace {
std::atomic<int64_t> g_offsetMs{0};
}

int NetClock::nowSec() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const int64_t ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 +
                       g_offsetMs.load(std::memory_order_relaxed);
    // Floor division keeps whole seconds exact when a test moves the clock below zero.
    return static_cast<int>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

void NetClock::advanceForTesting(int64_t ms) {
    g_offsetMs.fetch_add(ms, std::memory_order_relaxed);
}

void NetClock::resetForTesting() {
    g_offsetMs.store(0, std::memory_order_relaxed);
}

}  // namespace zelframe
