#pragma once

#include <cstdint>

namespace zelframe {

/// The connection engine's clock: monotonic seconds that keep counting while the phone sleeps
/// (CLOCK_BOOTTIME), so a wall-clock step can neither drop a healthy link nor stop heartbeats.
/// The scripts' wall clock stays in Tools.
class NetClock {
public:
    /// Seconds since boot, plus any test offset.
    static int nowSec();
    /// Test-only: moves this clock forward by ms (negative moves it back).
    static void advanceForTesting(int64_t ms);
    /// Test-only: removes every offset added by advanceForTesting.
    static void resetForTesting();
};

}  // namespace zelframe
