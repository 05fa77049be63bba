#pragma once

#include <string>

#include "engine/core/RefCounted.h"

struct lua_State;

namespace zelframe {

/// The push-notification service, on the Java side (com.tarnwell.zel.PushReceiver). Every
/// operation is one synchronous Java call; a missing Java method gives the stated default.
class PushSdkManager : public engine::RefCounted {
public:
    /// The Java class every call goes to.
    static constexpr const char* kJavaClass = "com/tarnwell/zel/PushReceiver";

    /// The process's one instance, created on first use (safe from any thread).
    static PushSdkManager* getInstance();
    /// Nothing to set up: never false.
    bool Init() { return true; }
    /// Does nothing.
    void UnInit() {}

    /// `turnOnPush`().
    void turnOnPush();
    /// `turnOffPush`().
    void turnOffPush();
    /// `setSilentTime`(a, b); false when the method is missing.
    bool setSilentTime(int a, int b);
    /// `bindAlias`(alias).
    void bindAlias(const std::string& alias);
    /// `unBindAlias`(alias).
    void unBindAlias(const std::string& alias);
    /// `getClientId`(): its text, "" for null; the build's fallback client id when the
    /// method is missing.
    std::string getClientId();
    /// `setTag`(tag); 0 when the method is missing.
    int setTag(const std::string& tag);
    /// `sendFeedbackMessage`(a, b, c); false when the method is missing.
    bool sendFeedbackMessage(const std::string& a, const std::string& b, int c);

    /// Call ids 1101 to 1108 (id at stack index 2, arguments from 3 on); the number of
    /// values pushed.
    int callfunc(lua_State* L);

private:
    PushSdkManager() = default;
};

}  // namespace zelframe
