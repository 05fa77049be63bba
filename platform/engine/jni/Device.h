#pragma once

#include <string>

#include "engine/core/MainLoop.h"

namespace engine {

/// The device questions the engine asks its Java activity (org.engine.lib.EngineActivity).
class Device {
public:
    /// The Java class the device questions go to.
    static constexpr const char* kActivityClass = "org/engine/lib/EngineActivity";

    /// `hasNotchInScreen()Z`; false when the method cannot be found or throws.
    static bool hasNotchInScreen();
    /// `getNotchSize()[I` as (width = element 1, height = element 0); (0, 0) when the
    /// method cannot be found, throws, or returns null or fewer than two elements.
    static Size getNotchSize();
    /// `getNetworkStatus()Ljava/lang/String;`: "none", "wifi" or "mobile"; "none" when the
    /// method cannot be found, throws, or answers anything else.
    static std::string getNetworkStatus();
};

}  // namespace engine
