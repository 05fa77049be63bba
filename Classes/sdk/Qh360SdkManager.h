#pragma once

#include "engine/core/RefCounted.h"

namespace zelframe {

/// The partner platform's account, on the Java side (com.tarnwell.zel.Qh360SdkHelper).
/// Fire-and-forget calls; a missing Java method makes the call do nothing and return false
/// (true once the Java method ran).
class Qh360SdkManager : public engine::RefCounted {
public:
    /// The Java class every call goes to.
    static constexpr const char* kJavaClass = "com/tarnwell/zel/Qh360SdkHelper";

    /// The process's one instance, created on first use (safe from any thread).
    static Qh360SdkManager* getInstance();
    /// Nothing to set up: never false.
    bool Init() { return true; }
    /// Does nothing.
    void UnInit() {}

    /// `doSdkLogin`(flag).
    bool doSdkLogin(bool flag);
    /// `doSdkSwitchAccount`(flag).
    bool doSdkSwitchAccount(bool flag);
    /// `doQuitGame`().
    bool doQuitGame();

private:
    Qh360SdkManager() = default;
};

}  // namespace zelframe
