#pragma once

// Argument checks and conversions of the tolua++-style bindings. tolua++'s own string and
// boolean checks let nil through; a binding here never takes nil for a required argument.

#include <tolua++.h>
#include <lua.hpp>

#include <cmath>
#include <exception>
#include <limits>

namespace toluaargs {

/// Records a failed check of argument `index` for tolua_error.
inline bool fail(tolua_Error* err, int index, const char* type) {
    err->index = index;
    err->array = 0;
    err->type = type;
    return false;
}

/// Whether argument `index` is a string or a number (taken as its text).
inline bool isText(lua_State* L, int index, tolua_Error* err) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER || fail(err, index, "string");
}

/// Whether argument `index` is a boolean.
inline bool isBool(lua_State* L, int index, tolua_Error* err) {
    return lua_type(L, index) == LUA_TBOOLEAN || fail(err, index, "boolean");
}

/// Whether argument `index` is a Lua function.
inline bool isFunction(lua_State* L, int index, tolua_Error* err) {
    return lua_type(L, index) == LUA_TFUNCTION || fail(err, index, "function");
}

/// Whether argument `index` is a number (tolua++'s rule: numeric strings too).
inline bool isNumber(lua_State* L, int index, tolua_Error* err) {
    return tolua_isnumber(L, index, 0, err) != 0;
}

/// Whether nothing follows at `index`.
inline bool isEnd(lua_State* L, int index, tolua_Error* err) {
    return tolua_isnoobj(L, index, err) != 0;
}

/// Whether argument `index` is the class table registered as `type`.
inline bool isClass(lua_State* L, int index, const char* type, tolua_Error* err) {
    return tolua_isusertable(L, index, type, 0, err) != 0;
}

/// Whether argument `index` is an instance of `type` (or of a class derived from it).
inline bool isInstance(lua_State* L, int index, const char* type, tolua_Error* err) {
    return tolua_isusertype(L, index, type, 0, err) != 0;
}

/// A number where the native side takes an int: cut toward zero, saturated, NaN as 0.
inline int toInt(lua_State* L, int index) {
    const double value = tolua_tonumber(L, index, 0);
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

/// The bytes of a checked text argument (a number is turned into its text in its slot).
inline const char* toBytes(lua_State* L, int index, size_t* length) {
    return lua_tolstring(L, index, length);
}

/// Runs `work` (which returns its result count). A C++ exception (out of memory) becomes the
/// Lua error "not enough memory", raised once the exception is gone, so nothing unwinds
/// through Lua as a C++ exception. Lua errors (not std::exception) pass untouched.
template <typename Work>
int guarded(lua_State* L, Work&& work) {
    bool failed = false;
    int results = 0;
    try {
        results = work();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        return luaL_error(L, "not enough memory");
    }
    return results;
}

}  // namespace toluaargs
