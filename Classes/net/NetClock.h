#pragma once

#include <time.h>

#include <cstdint>
#include <functional>

namespace zelframe {

/// The connection engine's clock: monotonic seconds that keep counting while the phone sleeps
/// (CLOCK_BOOTTIME), so a wall-clock step can neither drop a healthy link nor stop heartbeats.
/// The scripts' wall clock stays in Tools.
class NetClock {
public:
    /// Seconds since boot, plus any test offset; while frozen, the second of the freeze plus
    /// the offset.
    static int nowSec();
    /// The moment, on CLOCK_BOOTTIME, at which nowSec() reaches `second` (a past moment when it
    /// already has); false while frozen, when only advanceForTesting moves the clock and its
    /// listeners wake whoever waits.
    static bool bootTimeOf(int64_t second, timespec* at);
    /// Test-only: moves this clock forward by ms (negative moves it back), then calls every
    /// step listener, so a worker sees the step at once instead of after its wait.
    static void advanceForTesting(int64_t ms);
    /// Test-only: holds the clock where it is, so from now on it moves only by
    /// advanceForTesting and a slow machine cannot add seconds to a test. Calls the step
    /// listeners.
    static void freezeForTesting();
    /// Test-only: removes every offset added by advanceForTesting and lets the clock run again.
    /// Calls the step listeners.
    static void resetForTesting();

    /// Calls `listener` after every advanceForTesting, freeze and reset until
    /// removeStepListener(id); the id. The listener runs on the stepping thread and must not add or
    /// remove listeners.
    static int addStepListener(std::function<void()> listener);
    /// Removes a listener; once this returns it is never called again.
    static void removeStepListener(int id);
};

}  // namespace zelframe
