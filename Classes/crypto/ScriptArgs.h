#pragma once

// Argument checks in the tolua++ style for static functions called on a class table.

#include <tolua++.h>
#include <lua.hpp>

namespace scriptargs {

/// Whether argument `index` is the class table registered as `type`.
inline bool isClassTable(lua_State* L, int index, const char* type, tolua_Error* err) {
    return tolua_isusertable(L, index, type, 0, err) != 0;
}

/// Whether argument `index` is a string or a number. Unlike tolua_isstring, nil and a missing
/// argument do not count: a binding must never receive a null text.
inline bool isString(lua_State* L, int index, tolua_Error* err) {
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        return true;
    }
    err->index = index;
    err->array = 0;
    err->type = "string";
    return false;
}

/// Whether argument `index` is a boolean, nil or absent (an optional flag).
inline bool isOptionalBoolean(lua_State* L, int index, tolua_Error* err) {
    return tolua_isboolean(L, index, 1, err) != 0;
}

/// Whether nothing follows at `index`.
inline bool isEnd(lua_State* L, int index, tolua_Error* err) {
    return tolua_isnoobj(L, index, err) != 0;
}

}  // namespace scriptargs
