#pragma once

#include <map>
#include <vector>

#include "liquidfun/Faucet.h"

namespace zeltest {

/// What tests read of a faucet scene beyond its public operations: the counters, the drain
/// boxes and the pipe body, and the faucet part of a step with a frame time of the test's own.
class FaucetPeer {
public:
    static const std::vector<int32_t>& drainCounts(const zelframe::Faucet& faucet) {
        return faucet.drainCounts;
    }
    static const std::map<int32_t, int32_t>& reportedCounts(const zelframe::Faucet& faucet) {
        return faucet.reportedCounts;
    }
    static const std::vector<b2PolygonShape>& drainShapes(const zelframe::Faucet& faucet) {
        return faucet.drainShapes;
    }
    static const b2Body* faucetBody(const zelframe::Faucet& faucet) { return faucet.faucetBody; }
    /// Emission for `dt` seconds, the drains and the kill field, without the world step.
    static void stepFaucets(zelframe::Faucet& faucet, float dt) { faucet.StepFaucets(dt); }
};

}  // namespace zeltest
