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
    if (ok_) {
        ok_ = isClass(L_, next_, type, &error_);
    }
    ++next_;
    return *this;
}

ArgCheck& ArgCheck::instance(const char* type, bool optional) {
    if (ok_) {
        ok_ = tolua_isusertype(L_, next_, type, optional ? 1 : 0, &error_) != 0;
    }
    ++next_;
    return *this;
}

ArgCheck& ArgCheck::number(bool optional) {
    if (ok_) {
        ok_ = tolua_isnumber(L_, next_, optional ? 1 : 0, &error_) != 0;
    }
    ++next_;
    return *this;
}

ArgCheck& ArgCheck::string(bool optional) {
    if (ok_) {
        ok_ = optional ? tolua_isstring(L_, next_, 1, &error_) != 0 : isText(L_, next_, &error_);
    }
    ++next_;
    return *this;
}

ArgCheck& ArgCheck::boolean(bool optional) {
    if (ok_) {
        ok_ = optional ? isOptionalBool(L_, next_, &error_) : isBool(L_, next_, &error_);
    }
    ++next_;
    return *this;
}

ArgCheck& ArgCheck::function() {
    if (ok_) {
        ok_ = isFunction(L_, next_, &error_);
    }
    ++next_;
    return *this;
}

bool ArgCheck::done() {
    if (ok_) {
        ok_ = isEnd(L_, next_, &error_);
    }
    return ok_;
}

int ArgCheck::raise() {
    char message[160];
    std::snprintf(message, sizeof message, "#ferror in function '%s'.", function_);
    tolua_error(L_, message, &error_);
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
