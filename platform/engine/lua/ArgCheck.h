#pragma once

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include "engine/core/RefCounted.h"

namespace engine::lua {

/// tolua++-style argument checks of one binding call: each step checks the next argument,
/// the first failure is kept, and raise() reports it as tolua++ does.
class ArgCheck {
public:
    /// Checks the arguments of `function` (its script-side name, used in the error text).
    ArgCheck(lua_State* L, const char* function) : L_(L), function_(function) {}

    /// The next argument is the class table of `type` (static functions).
    ArgCheck& classTable(const char* type);
    /// The next argument is an instance of `type` or of a class derived from it.
    ArgCheck& instance(const char* type, bool optional = false);
    /// The next argument is a number.
    ArgCheck& number(bool optional = false);
    /// The next argument is a string (a number is taken as its text).
    ArgCheck& string(bool optional = false);
    /// The next argument is a boolean.
    ArgCheck& boolean(bool optional = false);
    /// The next argument is present and a Lua function.
    ArgCheck& function();
    /// Whether every check passed and no argument follows the checked ones.
    bool done();
    /// Raises "#ferror in function '<function>'." with tolua++'s detail; returns to no one.
    int raise();

private:
    lua_State* L_;
    const char* function_;
    int next_ = 1;
    bool ok_ = true;
    tolua_Error error_{};
};

/// Raises the error for a method called on an object that no longer exists.
int raiseInvalidSelf(lua_State* L, const char* function);

/// The engine object at `index` as a T, or null (not one, or already destroyed).
template <typename T>
T* objectAt(lua_State* L, int index) {
    auto* object = static_cast<RefCounted*>(tolua_tousertype(L, index, nullptr));
    return dynamic_cast<T*>(object);
}

/// The service object (not reference counted) at `index`, or null.
template <typename T>
T* serviceAt(lua_State* L, int index) {
    return static_cast<T*>(tolua_tousertype(L, index, nullptr));
}

/// A Lua number as an int, truncated toward zero and clamped to the int range.
int toInt(lua_State* L, int index);
/// A Lua number as a float.
float toFloat(lua_State* L, int index);

}  // namespace engine::lua
