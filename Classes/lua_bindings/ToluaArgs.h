#pragma once

// Conversions of the tolua++-style bindings, their registration and their error texts; the
// argument checks and toInt are the engine's (engine/lua/ArgCheck.h), brought in here.

#include <tolua++.h>
#include <lua.hpp>

#include <exception>
#include <initializer_list>

#include "engine/lua/ArgCheck.h"

namespace zelframe::toluaargs {

using engine::lua::isBool;
using engine::lua::isClass;
using engine::lua::isEnd;
using engine::lua::isFunction;
using engine::lua::isInstance;
using engine::lua::isNumber;
using engine::lua::isText;
using engine::lua::toInt;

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
        return engine::lua::raiseError(L, "not enough memory");
    }
    return results;
}

/// One function of a script table: the name scripts call it by, and the C function.
struct Function {
    const char* name;
    lua_CFunction fn;
};

/// Sets each of `functions` in the table on top of the stack, as tolua_function does, but as
/// a closure that holds its name, so the function builds its error texts from the one name it
/// is registered under (see functionName).
inline void setFunctions(lua_State* L, std::initializer_list<Function> functions) {
    for (const Function& function : functions) {
        lua_pushstring(L, function.name);
        lua_pushstring(L, function.name);
        lua_pushcclosure(L, function.fn, 1);
        lua_rawset(L, -3);
    }
}

/// Opens tolua++ in `L` and sets the global class table `type` (no base class) holding
/// `functions` (see setFunctions).
inline void openClassTable(lua_State* L, const char* type,
                           std::initializer_list<Function> functions) {
    tolua_open(L);
    tolua_usertype(L, type);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_cclass(L, type, type, "", nullptr);
    tolua_beginmodule(L, type);
    setFunctions(L, functions);
    tolua_endmodule(L);
    tolua_endmodule(L);
}

/// The name the running function was registered under by setFunctions.
inline const char* functionName(lua_State* L) {
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    return name != nullptr ? name : "?";
}

/// Raises tolua++'s argument error "#ferror in function '<name>'." for the running function,
/// with the failed check in `err`, after the calling script's position and with the
/// arguments numbered as the script wrote them (engine::lua::raiseArgumentError); does not
/// return.
inline int argumentError(lua_State* L, tolua_Error* err) {
    return engine::lua::raiseArgumentError(L, functionName(L), *err);
}

/// Raises "invalid 'self' in function '<name>'" for the running function, after the calling
/// script's position; does not return.
inline int invalidSelf(lua_State* L) {
    return engine::lua::raiseInvalidSelf(L, functionName(L));
}

}  // namespace zelframe::toluaargs
