// How the service multiplexers read their arguments from the Lua stack.
#include "sdk/LuaArgs.h"

#include <lua.hpp>

#include <cmath>
#include <limits>

namespace zelframe {

namespace sdk {

int LuaArgs::integer(lua_State* L, int index) {
    const double value = number(L, index);
    if (std::isnan(value)) {
        return 0;
    }
    // Out-of-range conversions are undefined behaviour; saturate instead.
    constexpr double kMax = static_cast<double>(std::numeric_limits<int>::max());
    constexpr double kMin = static_cast<double>(std::numeric_limits<int>::min());
    // Both limits are exact as doubles: 3e9 gives 2147483647, while -2.7 passes both tests and
    // becomes -2.
    if (value >= kMax) {
        return std::numeric_limits<int>::max();
    }
    if (value <= kMin) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

bool LuaArgs::boolean(lua_State* L, int index) {
    return present(L, index) && lua_toboolean(L, index) != 0;
}

double LuaArgs::number(lua_State* L, int index) {
    if (!present(L, index) || lua_isnumber(L, index) == 0) {
        return 0.0;
    }
    return static_cast<double>(lua_tonumber(L, index));
}

std::string LuaArgs::text(lua_State* L, int index) {
    if (!present(L, index)) {
        return std::string();
    }
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        return std::string();
    }
    // lua_tolstring turns a number slot into a string in place; convert a copy.
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* chars = lua_tolstring(L, -1, &length);
    // Copied before the pop, because Lua may collect the string once it leaves the stack.
    std::string result = chars != nullptr ? std::string(chars, length) : std::string();
    lua_pop(L, 1);
    return result;
}

bool LuaArgs::present(lua_State* L, int index) {
    // Zero and negative (relative) indexes count as absent.
    return index >= 1 && index <= lua_gettop(L);
}

}  // namespace sdk

}  // namespace zelframe
