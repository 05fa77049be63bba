#pragma once

#include <string>

#include "engine/core/RefCounted.h"

struct lua_State;

namespace zelframe {

/// The game's own account service, on the Java side (com.tarnwell.zel.TwsdkHelper). Every
/// operation is one synchronous Java call that returns nothing; outcomes come back later
/// as result texts through the dispatcher. A missing Java method makes the call do nothing;
/// the operations `invoke` reaches then return false (true once the Java method ran).
class TwsdkManager : public engine::RefCounted {
public:
    /// The Java class every call goes to.
    static constexpr const char* kJavaClass = "com/tarnwell/zel/TwsdkHelper";

    /// The process's one instance, created on first use (safe from any thread).
    static TwsdkManager* getInstance();
    /// Nothing to set up: never false.
    bool Init() { return true; }
    /// Does nothing.
    void UnInit() {}

    /// Sign-in with account and password: `login`(a, b).
    bool login(const std::string& a, const std::string& b);
    /// Sign-in from the stored history: `loginByHistory`().
    bool loginByHistory();
    /// `checkAccountExist`(a).
    bool checkAccountExist(const std::string& a);
    /// Registration: `register`(a, b).
    bool regis(const std::string& a, const std::string& b);
    /// `registerBySmsCaptcha`(a, b).
    bool registerBySmsCaptcha(const std::string& a, const std::string& b);
    /// `getSmsCaptcha`(a).
    bool getSmsCaptcha(const std::string& a);
    /// `getSmsCaptcha`(a, b).
    bool getSmsCaptcha(const std::string& a, const std::string& b);
    /// `bindMobile`(a, b).
    bool bindMobile(const std::string& a, const std::string& b);
    /// `twsdk_test`(a, b); its int result is ignored.
    bool test(const std::string& a, const std::string& b);
    /// `event`(a).
    void event(const std::string& a);
    /// `event`(a, b).
    void event(const std::string& a, const std::string& b);
    /// `event`(a, b, c).
    void event(const std::string& a, const std::string& b, const std::string& c);
    /// `setAppVersion`(a).
    void setAppVersion(const std::string& a);
    /// A log line: `event`("log", a).
    void reportLog(const std::string& a);

    /// Call ids 101 to 106 (id at stack index 2, arguments from 3 on); pushes nothing.
    int callfunc(lua_State* L);

private:
    TwsdkManager() = default;
};

}  // namespace zelframe
