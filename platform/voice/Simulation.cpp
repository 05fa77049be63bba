// The process-wide view of the simulated voice engines.
#include "voice/Simulation.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "voice/detail/CallLog.h"
#include "voice/detail/EngineCore.h"
#include "voice/detail/Registry.h"
#include "voice/detail/SimulatedEngine.h"

namespace voice {

namespace {

// Tracks the simulated engines of the process in one list, which registerCore fills and the
// Simulation queries read under a mutex. The list holds weak pointers, so being listed keeps no
// core alive, and a query has to lock an entry before using it and pass over released cores. The
// same mutex guards the one-shot flag that failNextCreate sets and takeCreateFailure consumes.
struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<detail::EngineCore>> cores;
    bool failNextCreate = false;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

namespace detail {

void registerCore(const std::shared_ptr<EngineCore>& core) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Expired entries are pruned only here, so the list does not grow with each engine ever
    // created.
    r.cores.erase(std::remove_if(r.cores.begin(), r.cores.end(),
                                 [](const auto& weak) { return weak.expired(); }),
                  r.cores.end());
    r.cores.push_back(core);
}

bool takeCreateFailure() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Reading and clearing under one lock lets a single creation take the failure, even when
    // several run at once.
    return std::exchange(r.failNextCreate, false);
}

}  // namespace detail

SimulationControl Simulation::latest() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // registerCore appends, so walking backwards meets the newest core first.
    for (auto it = r.cores.rbegin(); it != r.cores.rend(); ++it) {
        if (auto core = it->lock(); core && !core->released()) {
            return SimulationControl(core);
        }
    }
    return SimulationControl();
}

SimulationControl Simulation::controlFor(IRtcEngine* engine) {
    // The cast gives null for a null pointer or another kind of engine; both get a
    // default-constructed control.
    auto* simulated = dynamic_cast<detail::SimulatedEngine*>(engine);
    return simulated != nullptr ? SimulationControl(simulated->core()) : SimulationControl();
}

std::size_t Simulation::liveEngineCount() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return static_cast<std::size_t>(std::count_if(r.cores.begin(), r.cores.end(), [](auto& weak) {
        auto core = weak.lock();
        return core && !core->released();
    }));
}

std::vector<std::string> Simulation::callLog() {
    return detail::callLogEntries();
}

void Simulation::clearCallLog() {
    detail::clearCallLogEntries();
}

void Simulation::failNextCreate() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.failNextCreate = true;
}

}  // namespace voice
