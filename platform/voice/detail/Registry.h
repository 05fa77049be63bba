#pragma once

#include <memory>

namespace voice::detail {

class EngineCore;

/// Adds a new engine's core to the process-wide list behind Simulation.
void registerCore(const std::shared_ptr<EngineCore>& core);
/// Whether a creation failure was armed; disarms it.
bool takeCreateFailure();

}  // namespace voice::detail
