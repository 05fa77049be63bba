// The scripts' device table Native: the notch questions.
#include "engine/framework/DeviceTable.h"

#include <tolua++.h>
#include <lua.hpp>

#include "engine/jni/Device.h"
#include "engine/lua/ClassBinding.h"

namespace {

// Gives Lua scripts two device queries as functions of one class table. Each call checks its
// arguments, asks engine::Device afresh and pushes a single result; nothing is cached here. The
// functions can be reached only after registerDeviceTable has run on the Lua state.
constexpr const char* kNative = "Native";

// Both are static: the only argument allowed is the class table itself.
bool onlyClassTable(lua_State* L, tolua_Error* error) {
    return tolua_isusertable(L, 1, kNative, 0, error) != 0 && tolua_isnoobj(L, 2, error) != 0;
}

int hasNotchInScreen(lua_State* L) {
    tolua_Error error;
    // A failed check returns before the device is asked.
    if (!onlyClassTable(L, &error)) {
        return engine::lua::argumentError(L, &error);
    }
    lua_pushboolean(L, engine::Device::hasNotchInScreen() ? 1 : 0);
    return 1;
}

int getNotchSize(lua_State* L) {
    tolua_Error error;
    if (!onlyClassTable(L, &error)) {
        return engine::lua::argumentError(L, &error);
    }
    const engine::Size size = engine::Device::getNotchSize();
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, static_cast<lua_Number>(size.width));
    // The new table lies just below the pushed number, hence -2; setfield pops the number, leaving
    // the table on top as the result.
    lua_setfield(L, -2, "width");
    lua_pushnumber(L, static_cast<lua_Number>(size.height));
    lua_setfield(L, -2, "height");
    return 1;
}

}  // namespace

void registerDeviceTable(lua_State* L) {
    engine::lua::openClassTable(
        L, kNative, {{"hasNotchInScreen", hasNotchInScreen}, {"getNotchSize", getNotchSize}});
}
