#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "voice/IRtcEngine.h"
#include "voice/SimulationControl.h"

namespace voice {

/// Process-wide view of the simulated engines, for tests and the desktop host.
class Simulation {
public:
    /// Control of the most recently created engine that is not released (invalid when none).
    static SimulationControl latest();
    /// Control of `engine` (invalid for null or for an engine this library did not create).
    static SimulationControl controlFor(IRtcEngine* engine);
    /// Engines created and not yet released.
    static std::size_t liveEngineCount();

    /// Every call made on any engine, oldest first, one text per call: the operation's name and
    /// its arguments, e.g. `joinChannel("tok", "room", null, 7)`. Arguments are separated by
    /// ", "; texts are JSON string literals, null pointers `null`, flags `true`/`false`,
    /// integers in decimal (uids unsigned), doubles in their shortest exact form (`1`, `0.5`),
    /// the event handler and context pointers `handler`/`context` or `null`. The factory
    /// records `createAgoraRtcEngine()`, release `release()`. Refused calls are recorded too.
    /// Only the latest 1000 calls are kept (voice::detail::kCallLogLimit).
    static std::vector<std::string> callLog();
    /// Empties the call log.
    static void clearCallLog();

    /// Makes the next createAgoraRtcEngine throw (once).
    static void failNextCreate();
};

}  // namespace voice
