// The map and location bridge to the Java AMapHelper.
#include "sdk/amap/AMapManager.h"

#include <lua.hpp>

#include "sdk/JavaCall.h"
#include "sdk/LuaArgs.h"

namespace zelframe {

namespace {

// Makes the operations of one Java helper class available to C++ and to Lua. callfunc picks an
// operation by the number at stack index 2 and reads its arguments from index 3 on; the method it
// calls builds a sdk::JavaCall from class, method name and JNI signature and runs it. Only
// getMyLocationInfo and getActivityMode can leave a value on the Lua stack, and they return how
// many they pushed; the other operations are void and callfunc answers 0 for them. No state is
// kept on this side.
void callNoArgs(const char* method) {
    sdk::JavaCall call(AMapManager::kJavaClass, method, "()V");
    call.callVoid();
}

void callInt(const char* method, int value) {
    // JNI does not check arguments against the signature, so the list passed to callVoid must
    // agree with it in count, order and kind.
    sdk::JavaCall call(AMapManager::kJavaClass, method, "(I)V");
    call.callVoid({sdk::JavaCall::integer(value)});
}

}  // namespace

AMapManager* AMapManager::getInstance() {
    static AMapManager* instance = new AMapManager();
    return instance;
}

void AMapManager::initLocation() {
    callNoArgs("initLocation");
}

void AMapManager::show(int mode) {
    callInt("showMapView", mode);
}

void AMapManager::hide() {
    callNoArgs("hideMapView");
}

void AMapManager::remove() {
    callNoArgs("removeMapView");
}

int AMapManager::getMyLocationInfo(lua_State* L) {
    sdk::JavaCall call(kJavaClass, "getMyLocationInfo", "()Ljava/lang/String;");
    // Keeps two outcomes apart: a missing method gives Lua no value at all, while an existing one
    // that returned null gives nil.
    if (!call.found()) {
        return 0;
    }
    const auto text = call.callString();
    // Tests for presence, not length: an empty text is still pushed as an empty string.
    if (text) {
        // Pushed with its length, so zero bytes inside survive. Lua copies the bytes, and the
        // local text may then go.
        lua_pushlstring(L, text->data(), text->size());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

void AMapManager::moveCamera(double a, double b, float c, float d, float e) {
    // The conversions follow the signature: number() for the two D parameters, real() for the
    // three F ones. Changing a parameter's type means changing both.
    sdk::JavaCall call(kJavaClass, "moveCamera", "(DDFFF)V");
    call.callVoid({sdk::JavaCall::number(a), sdk::JavaCall::number(b), sdk::JavaCall::real(c),
                   sdk::JavaCall::real(d), sdk::JavaCall::real(e)});
}

void AMapManager::setData(int kind, const std::string& data) {
    sdk::JavaCall call(kJavaClass, "setData", "(ILjava/lang/String;)V");
    // text() is called on the call object, unlike the static integer(), so the call needs a name
    // and cannot be a temporary.
    call.callVoid({sdk::JavaCall::integer(kind), call.text(data)});
}

void AMapManager::getMapScreenShot(int tag) {
    callInt("getMapScreenShot", tag);
}

int AMapManager::getActivityMode(lua_State* L) {
    sdk::JavaCall call(kJavaClass, "getActivityMode", "()Z");
    if (!call.found()) {
        return 0;
    }
    // The argument is the fallback value, used when the call yields no result.
    lua_pushboolean(L, call.callBoolean(false));
    return 1;
}

void AMapManager::setActivityMode(bool on) {
    sdk::JavaCall call(kJavaClass, "setActivityMode", "(Z)V");
    call.callVoid({sdk::JavaCall::boolean(on)});
}

void AMapManager::locationUser(int user) {
    callInt("locationUser", user);
}

void AMapManager::locationSelf() {
    callNoArgs("locationSelf");
}

void AMapManager::showToastInfo(const std::string& text) {
    sdk::JavaCall call(kJavaClass, "showToastInfo", "(Ljava/lang/String;)V");
    call.callVoid({call.text(text)});
}

int AMapManager::callfunc(lua_State* L) {
    using sdk::LuaArgs;
    switch (LuaArgs::integer(L, 2)) {
        case 1301:
            initLocation();
            return 0;
        case 1302:
            show(LuaArgs::integer(L, 3));
            return 0;
        // The ids do not follow the order of the declarations: 1303 removes the view and 1304
        // hides it.
        case 1303:
            remove();
            return 0;
        case 1304:
            hide();
            return 0;
        case 1305:
            return getMyLocationInfo(L);
        case 1306:
            // The first two stay double; the last three narrow to float, so 0.1 arrives as about
            // 0.10000000149.
            moveCamera(LuaArgs::number(L, 3), LuaArgs::number(L, 4),
                       static_cast<float>(LuaArgs::number(L, 5)),
                       static_cast<float>(LuaArgs::number(L, 6)),
                       static_cast<float>(LuaArgs::number(L, 7)));
            return 0;
        case 1307:
            setData(LuaArgs::integer(L, 3), LuaArgs::text(L, 4));
            return 0;
        case 1308:
            getMapScreenShot(LuaArgs::integer(L, 3));
            return 0;
        case 1309:
            return getActivityMode(L);
        case 1310:
            setActivityMode(LuaArgs::boolean(L, 3));
            return 0;
        case 1311:
            locationUser(LuaArgs::integer(L, 3));
            return 0;
        case 1312:
            locationSelf();
            return 0;
        case 1313:
            showToastInfo(LuaArgs::text(L, 3));
            return 0;
        // An unknown id is no error: the script simply gets no value.
        default:
            return 0;
    }
}

}  // namespace zelframe
