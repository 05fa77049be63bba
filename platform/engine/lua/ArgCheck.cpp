// The strict argument checks every binding shares.
#include "engine/lua/ArgCheck.h"

extern "C" {
#include <lauxlib.h>
}

#include <cmath>
#include <cstdio>
#include <limits>

namespace engine::lua {

ArgCheck& ArgCheck::classTable(const char* type) {
    if (ok) {
        ok = isClass(state, next, type, &error);
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::instance(const char* type, bool optional) {
    if (ok) {
        ok = tolua_isusertype(state, next, type, optional ? 1 : 0, &error) != 0;
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::number(bool optional) {
    if (ok) {
        ok = tolua_isnumber(state, next, optional ? 1 : 0, &error) != 0;
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::string(bool optional) {
    if (ok) {
        ok = optional ? tolua_isstring(state, next, 1, &error) != 0 : isText(state, next, &error);
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::boolean(bool optional) {
    if (ok) {
        ok = optional ? isOptionalBool(state, next, &error) : isBool(state, next, &error);
    }
    ++next;
    return *this;
}

ArgCheck& ArgCheck::function() {
    if (ok) {
        ok = isFunction(state, next, &error);
    }
    ++next;
    return *this;
}

bool ArgCheck::done() {
    if (ok) {
        ok = isEnd(state, next, &error);
    }
    return ok;
}

int ArgCheck::raise() {
    char message[160];
    std::snprintf(message, sizeof message, "#ferror in function '%s'.", functionName);
    tolua_error(state, message, &error);
    return 0;
}

int raiseInvalidSelf(lua_State* L, const char* function) {
    lua_pushfstring(L, "invalid 'self' in function '%s'", function);  // no position prefix
    return lua_error(L);
}

int toInt(lua_State* L, int index) {
    const double value = std::trunc(static_cast<double>(lua_tonumber(L, index)));
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

float toFloat(lua_State* L, int index) {
    return static_cast<float>(lua_tonumber(L, index));
}

}  // namespace engine::lua
