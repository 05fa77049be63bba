#pragma once

namespace zelframe {

class LiquidCenter;

/// A named scene factory.
struct LiquidCenterEntry {
    const char* name;
    /// A new scene, owned by the caller.
    LiquidCenter* (*createFcn)();
};

/// The scene factories: one row, "Faucet".
extern const LiquidCenterEntry g_LiquidCenterEntries[];
/// Rows of g_LiquidCenterEntries.
extern const int g_totalEntries;

}  // namespace zelframe
