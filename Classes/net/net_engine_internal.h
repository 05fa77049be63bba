// What the connection engine's files share and nothing else includes: the pass lengths, the
// event template and the two reports more than one file makes.
#pragma once

#include <string>

#include "net/net_engine.h"

namespace zelframe {

// One lambda per event holding only `this`, so the queued function needs no heap block.
template <void (CNetEngine::*Event)()>
void CNetEngine::post() {
    postEvent([this] { (this->*Event)(); });
}

namespace netengine {

constexpr int kBusyPassMs = 30;
constexpr int kIdlePassMs = 500;

/// Logs a poll line with its location suffix; defined in net_engine.cpp, whose path it names.
void logPollLine(const char* what, int value, int line);
/// Writes why a connect could not begin; nothing for an empty reason.
void reportConnectError(const std::string& err);

}  // namespace netengine
}  // namespace zelframe
