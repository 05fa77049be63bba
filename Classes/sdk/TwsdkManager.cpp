// The game's own account service bridge to the Java TwsdkHelper.
#include "sdk/TwsdkManager.h"

#include "sdk/JavaCall.h"
#include "sdk/LuaArgs.h"

namespace zelframe {

namespace {

// JNI descriptors for one, two and three strings with a void result. Java methods are looked up by
// name and descriptor together, so the number of strings passed has to match the constant used.
constexpr const char* kS = "(Ljava/lang/String;)V";
constexpr const char* kSS = "(Ljava/lang/String;Ljava/lang/String;)V";
constexpr const char* kSSS = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";

bool callTexts(const char* method, const char* descriptor, const std::string& a) {
    sdk::JavaCall call(TwsdkManager::kJavaClass, method, descriptor);
    return call.callVoid({call.text(a)});
}

bool callTexts(const char* method, const char* descriptor, const std::string& a,
               const std::string& b) {
    sdk::JavaCall call(TwsdkManager::kJavaClass, method, descriptor);
    return call.callVoid({call.text(a), call.text(b)});
}

}  // namespace

TwsdkManager* TwsdkManager::getInstance() {
    // A static local is initialized once even when threads race here. Since it is a plain pointer,
    // no destructor runs for the instance at process exit.
    static TwsdkManager* instance = new TwsdkManager();
    return instance;
}

bool TwsdkManager::login(const std::string& a, const std::string& b) {
    return callTexts("login", kSS, a, b);
}

bool TwsdkManager::loginByHistory() {
    sdk::JavaCall call(kJavaClass, "loginByHistory", "()V");
    return call.callVoid();
}

bool TwsdkManager::checkAccountExist(const std::string& a) {
    return callTexts("checkAccountExist", kS, a);
}

bool TwsdkManager::regis(const std::string& a, const std::string& b) {
    return callTexts("register", kSS, a, b);
}

bool TwsdkManager::registerBySmsCaptcha(const std::string& a, const std::string& b) {
    return callTexts("registerBySmsCaptcha", kSS, a, b);
}

bool TwsdkManager::getSmsCaptcha(const std::string& a) {
    return callTexts("getSmsCaptcha", kS, a);
}

bool TwsdkManager::getSmsCaptcha(const std::string& a, const std::string& b) {
    return callTexts("getSmsCaptcha", kSS, a, b);
}

bool TwsdkManager::bindMobile(const std::string& a, const std::string& b) {
    return callTexts("bindMobile", kSS, a, b);
}

bool TwsdkManager::test(const std::string& a, const std::string& b) {
    sdk::JavaCall call(kJavaClass, "twsdk_test", "(Ljava/lang/String;Ljava/lang/String;)I");
    if (!call.found()) {
        return false;
    }
    call.callInt(0, {call.text(a), call.text(b)});
    return true;
}

void TwsdkManager::event(const std::string& a) {
    callTexts("event", kS, a);
}

void TwsdkManager::event(const std::string& a, const std::string& b) {
    callTexts("event", kSS, a, b);
}

void TwsdkManager::event(const std::string& a, const std::string& b, const std::string& c) {
    sdk::JavaCall call(kJavaClass, "event", kSSS);
    call.callVoid({call.text(a), call.text(b), call.text(c)});
}

void TwsdkManager::setAppVersion(const std::string& a) {
    callTexts("setAppVersion", kS, a);
}

void TwsdkManager::reportLog(const std::string& a) {
    // With two arguments this picks the two-string event(), so "log" travels as the first text and
    // `a` as the second.
    event("log", a);
}

// Returns 0 for every id because no operation has a value for the script.
int TwsdkManager::callfunc(lua_State* L) {
    using sdk::LuaArgs;
    switch (LuaArgs::integer(L, 2)) {
        case 101:
            login(LuaArgs::text(L, 3), LuaArgs::text(L, 4));
            break;
        case 102:
            checkAccountExist(LuaArgs::text(L, 3));
            break;
        case 103:
            regis(LuaArgs::text(L, 3), LuaArgs::text(L, 4));
            break;
        case 104:
            // The form follows how many arguments there are; a nil still counts as one.
            if (LuaArgs::present(L, 4) && LuaArgs::present(L, 5)) {
                // A script passing "x", "y" and nil still gets the three-string form, since index
                // 5 is present.
                event(LuaArgs::text(L, 3), LuaArgs::text(L, 4), LuaArgs::text(L, 5));
            } else if (!LuaArgs::present(L, 4)) {
                // Index 4 is absent, so only the text at index 3 is sent; a call with no arguments
                // at all also ends up here.
                event(LuaArgs::text(L, 3));
            } else {
                event(LuaArgs::text(L, 3), LuaArgs::text(L, 4));
            }
            break;
        case 105:
            reportLog(LuaArgs::text(L, 3));
            break;
        case 106:
            setAppVersion(LuaArgs::text(L, 3));
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace zelframe
