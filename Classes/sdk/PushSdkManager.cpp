// The push-notification bridge: call ids 1101 to 1108 to the Java PushReceiver.
#include "sdk/PushSdkManager.h"

#include <lua.hpp>

#include "sdk/JavaCall.h"
#include "sdk/LuaArgs.h"
#include "zel/build_settings.h"

namespace zelframe {

PushSdkManager* PushSdkManager::getInstance() {
    static PushSdkManager* instance = new PushSdkManager();
    return instance;
}

void PushSdkManager::turnOnPush() {
    sdk::JavaCall call(kJavaClass, "turnOnPush", "()V");
    call.callVoid();
}

void PushSdkManager::turnOffPush() {
    sdk::JavaCall call(kJavaClass, "turnOffPush", "()V");
    call.callVoid();
}

bool PushSdkManager::setSilentTime(int a, int b) {
    // The descriptor means two ints in and a boolean out; the lookup fails unless the Java method
    // has exactly this signature.
    sdk::JavaCall call(kJavaClass, "setSilentTime", "(II)Z");
    return call.callBoolean(false, {sdk::JavaCall::integer(a), sdk::JavaCall::integer(b)});
}

void PushSdkManager::bindAlias(const std::string& alias) {
    sdk::JavaCall call(kJavaClass, "bindAlias", "(Ljava/lang/String;)V");
    // The Java string belongs to `call`, so it stays valid until callVoid() has returned.
    call.callVoid({call.text(alias)});
}

void PushSdkManager::unBindAlias(const std::string& alias) {
    sdk::JavaCall call(kJavaClass, "unBindAlias", "(Ljava/lang/String;)V");
    call.callVoid({call.text(alias)});
}

std::string PushSdkManager::getClientId() {
    sdk::JavaCall call(kJavaClass, "getClientId", "()Ljava/lang/String;");
    // Checked separately because callString() gives nothing for a missing method, a null and a
    // throw alike; only the missing method takes the build's fallback id, the other two end as
    // empty text.
    if (!call.found()) {
        return ZEL_PUSH_FALLBACK_CLIENT_ID;
    }
    return call.callString().value_or(std::string());
}

int PushSdkManager::setTag(const std::string& tag) {
    sdk::JavaCall call(kJavaClass, "setTag", "(Ljava/lang/String;)I");
    return call.callInt(0, {call.text(tag)});
}

bool PushSdkManager::sendFeedbackMessage(const std::string& a, const std::string& b, int c) {
    sdk::JavaCall call(kJavaClass, "sendFeedbackMessage",
                       "(Ljava/lang/String;Ljava/lang/String;I)Z");
    return call.callBoolean(false, {call.text(a), call.text(b), sdk::JavaCall::integer(c)});
}

int PushSdkManager::callfunc(lua_State* L) {
    using sdk::LuaArgs;
    // A missing or non-numeric id reads as 0 and falls to the default. The returned count tells
    // Lua how many values to take from the top of the stack.
    switch (LuaArgs::integer(L, 2)) {
        case 1101:
            turnOnPush();
            return 0;
        case 1102:
            turnOffPush();
            return 0;
        case 1103:
            lua_pushboolean(L, setSilentTime(LuaArgs::integer(L, 3), LuaArgs::integer(L, 4)));
            return 1;
        case 1104:
            bindAlias(LuaArgs::text(L, 3));
            return 0;
        case 1105:
            unBindAlias(LuaArgs::text(L, 3));
            return 0;
        case 1106: {
            const std::string id = getClientId();
            lua_pushlstring(L, id.data(), id.size());
            return 1;
        }
        case 1107:
            lua_pushinteger(L, setTag(LuaArgs::text(L, 3)));
            return 1;
        case 1108:
            lua_pushboolean(L, sendFeedbackMessage(LuaArgs::text(L, 3), LuaArgs::text(L, 4),
                                                   LuaArgs::integer(L, 5)));
            return 1;
        default:
            return 0;
    }
}

}  // namespace zelframe
