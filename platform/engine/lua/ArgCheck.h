#pragma once

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include <string>

#include "engine/core/RefCounted.h"

namespace engine::lua {

// Every error a binding raises goes through raiseError or raiseArgumentError, so each one
// starts with the calling script's "file:line: " however the binding was reached.

/// "file:line: " of the nearest script line on the call stack: the caller's, or where a tail
/// call or a C caller (pcall) leaves none, the next script line out; "" when there is none.
std::string scriptPosition(lua_State* L);

/// Raises the Lua error scriptPosition() + the text of `format` (lua_pushfstring's %s, %d,
/// %f, %c, %%); does not return.
int raiseError(lua_State* L, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Raises tolua++'s argument error for `function` from the failed check in `err`:
/// "<position>error in function '<function>'.\n     argument #N is '<found>'; '<expected>'
/// expected.\n". N counts the arguments as the script wrote them: with `receiver` (the first
/// argument is a class table or self, as for every class function) the receiver is not
/// counted, except where it is the failed argument itself; a receiver missing altogether (a
/// call with '.' where ':' was meant) adds " (did you mean ':'?)". Does not return.
int raiseArgumentError(lua_State* L, const char* function, const tolua_Error& err,
                       bool receiver = true);

// The strict checks every binding shares. tolua++'s own string and boolean checks let nil
// through; a binding here never takes nil for a required argument.

/// Records a failed check of argument `index` (expected `type`) for tolua_error.
inline bool fail(tolua_Error* err, int index, const char* type) {
    err->index = index;
    err->array = 0;
    err->type = type;
    return false;
}

/// Whether argument `index` is a string or a number (taken as its text); never nil.
inline bool isText(lua_State* L, int index, tolua_Error* err) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER || fail(err, index, "string");
}

/// Whether argument `index` is a real boolean.
inline bool isBool(lua_State* L, int index, tolua_Error* err) {
    return lua_type(L, index) == LUA_TBOOLEAN || fail(err, index, "boolean");
}

/// Whether argument `index` is a boolean, nil or absent (an optional flag).
inline bool isOptionalBool(lua_State* L, int index, tolua_Error* err) {
    return tolua_isboolean(L, index, 1, err) != 0;
}

/// Whether argument `index` is present and a Lua function.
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

/// Whether argument `index` is the class table registered as `type` (static functions).
inline bool isClass(lua_State* L, int index, const char* type, tolua_Error* err) {
    return tolua_isusertable(L, index, type, 0, err) != 0;
}

/// Whether argument `index` is an instance of `type` (or of a class derived from it).
inline bool isInstance(lua_State* L, int index, const char* type, tolua_Error* err) {
    return tolua_isusertype(L, index, type, 0, err) != 0;
}

/// tolua++-style argument checks of one binding call: each step checks the next argument,
/// the first failure is kept, and raise() reports it as tolua++ does.
class ArgCheck {
public:
    /// Checks the arguments of `function` (its script-side name, used in the error text).
    ArgCheck(lua_State* L, const char* function) : state(L), functionName(function) {}
    /// Checks the arguments of the running function under the name setFunctions registered
    /// it with (ClassBinding.h).
    explicit ArgCheck(lua_State* L);

    /// The next argument is the class table of `type` (static functions).
    ArgCheck& classTable(const char* type);
    /// The next argument is an instance of `type` or of a class derived from it.
    ArgCheck& instance(const char* type, bool optional = false);
    /// The next argument is a number.
    ArgCheck& number(bool optional = false);
    /// The next argument is a string (a number is taken as its text); nil only if optional.
    ArgCheck& string(bool optional = false);
    /// The next argument is a real boolean; nil or absent only if optional.
    ArgCheck& boolean(bool optional = false);
    /// The next argument is present and a Lua function.
    ArgCheck& function();
    /// Whether every check passed and no argument follows the checked ones.
    bool done();
    /// Raises the argument error of the first failed check (see raiseArgumentError); returns
    /// to no one.
    int raise();

private:
    void receiverCheck();

    lua_State* state;
    const char* functionName;
    int next = 1;
    bool ok = true;
    bool receiver = false;  ///< argument 1 was checked as a class table or self
    tolua_Error error{};
};

/// Raises "invalid 'self' in function '<function>'" for a method called on an object that no
/// longer exists.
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
