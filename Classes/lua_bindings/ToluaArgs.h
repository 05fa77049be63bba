#pragma once

// Conversions of the tolua++-style bindings; their argument checks and toInt are the
// engine's (engine/lua/ArgCheck.h), brought in here.

#include <tolua++.h>
#include <lua.hpp>

#include <exception>

#include "engine/lua/ArgCheck.h"

namespace toluaargs {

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
        return luaL_error(L, "not enough memory");
    }
    return results;
}

}  // namespace toluaargs
