#pragma once

// How every binding registers a class's functions: a table of {name, function} rows, each
// function a closure that holds the name it is registered under, so its error texts come
// from that one spelling. Also the tolua++-style error helpers that read the name back.

#include <tolua++.h>
#include <lua.hpp>

#include <exception>
#include <initializer_list>

#include "engine/lua/ArgCheck.h"

namespace engine::lua {

/// One function of a class table: the name scripts call it by, and the C function.
struct Function {
    const char* name;
    lua_CFunction fn;
};

/// The names of an engine-style class: its short name in its module ("CbreakSprite"), its
/// script type ("ens.CbreakSprite", also the type self must have) and the prefix its binding
/// functions are named with in the error texts ("lua_opengl_effect_", making
/// "lua_opengl_effect_CbreakSprite_<function>").
struct EngineClass {
    const char* shortName;
    const char* scriptType;
    const char* bindingModule;
};

/// Sets each of `functions` in the table on top of the stack, as tolua_function does, but as
/// a closure that holds its name (see functionName).
void setFunctions(lua_State* L, std::initializer_list<Function> functions);

/// The same for an engine-style class: each closure also holds the class's names (see
/// EngineCall in EngineStyle.h).
void setFunctions(lua_State* L, const EngineClass& names,
                  std::initializer_list<Function> functions);

/// Sets `alias` in the table on top of the stack to the function already set there as `name`
/// (the same closure, so its errors still say `name`): tolua++'s ".call" for a class table
/// called as a function.
void setAlias(lua_State* L, const char* alias, const char* name);

/// Opens tolua++ in `L` and enters the global module, then the module `name` inside it when
/// `name` is not null (creating it). Close with closeModule(L, name).
void openModule(lua_State* L, const char* name = nullptr);
/// Leaves what openModule(L, name) entered.
void closeModule(lua_State* L, const char* name = nullptr);

/// Registers in the open module the class `name` of script type `type` (declared already, no
/// base class; `collector` may be null) with its table holding `functions` (setFunctions).
void addClass(lua_State* L, const char* name, const char* type, lua_CFunction collector,
              std::initializer_list<Function> functions);

/// Opens tolua++ in `L` and sets the global class table `type` (no base class) holding
/// `functions` (see setFunctions).
void openClassTable(lua_State* L, const char* type, std::initializer_list<Function> functions);

/// The name the running function was registered under by setFunctions; "?" for a function
/// registered otherwise.
const char* functionName(lua_State* L);

/// Raises tolua++'s argument error "#ferror in function '<name>'." for the running function,
/// with the failed check in `err` (raiseArgumentError); does not return.
int argumentError(lua_State* L, tolua_Error* err);

/// Raises "invalid 'self' in function '<name>'" for the running function; does not return.
int invalidSelf(lua_State* L);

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
        return raiseError(L, "not enough memory");
    }
    return results;
}

}  // namespace engine::lua
