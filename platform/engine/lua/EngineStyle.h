#pragma once

// Helpers for bindings written in the engine's own style: checks of self or the class
// table, the fixed error texts, and the converters from Lua values to engine values.

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include <cstdint>
#include <string>

#include "engine/core/RefCounted.h"
#include "engine/gl/Mat4.h"
#include "engine/lua/ClassBinding.h"
#include "engine/script/ScriptEngine.h"

namespace engine::lua {

/// Whether argument 1 is an instance of `scriptType` (or of a derived type); fills `err`.
bool isSelf(lua_State* L, const char* scriptType, tolua_Error* err);
/// Whether argument 1 is the class table of `scriptType`; fills `err`.
bool isClassTable(lua_State* L, const char* scriptType, tolua_Error* err);
/// The number of arguments after self or the class table.
int argumentCount(lua_State* L);

/// The engine object in argument 1 as a T; null when it is gone or of another class.
template <typename T>
T* selfObject(lua_State* L) {
    return dynamic_cast<T*>(static_cast<RefCounted*>(tolua_tousertype(L, 1, nullptr)));
}

// Each error below starts with the calling script's "file:line: " (see ArgCheck.h).

/// Raises "#ferror in function '<binding>'." with tolua++'s detail from `err`, arguments
/// numbered as the script wrote them (raiseArgumentError).
int raiseFunctionError(lua_State* L, const char* binding, tolua_Error* err);
/// Raises "invalid 'cobj' in function '<binding>'".
int raiseInvalidCobj(lua_State* L, const char* binding);
/// Raises "<scriptName> has wrong number of arguments: <got>, was expecting <expected> \n".
int raiseWrongArgumentCount(lua_State* L, const char* scriptName, int got, int expected);
/// The same for static create functions, whose text ends in "\n " instead of " \n".
int raiseWrongArgumentCountStatic(lua_State* L, const char* scriptName, int got, int expected);
/// Raises "invalid arguments in function '<binding>'".
int raiseInvalidArguments(lua_State* L, const char* binding);

/// A number; false for anything else.
bool luaval_to_number(lua_State* L, int index, double* out);
/// A number as a float; false for anything else.
bool luaval_to_float(lua_State* L, int index, float* out);
/// A number truncated toward zero into the int range; false for anything else.
bool luaval_to_int32(lua_State* L, int index, int* out);
/// A whole number in [0, 2^32) (truncated toward zero); false for anything else.
bool luaval_to_uint32(lua_State* L, int index, uint32_t* out);
/// A boolean; false for anything else (nil included).
bool luaval_to_boolean(lua_State* L, int index, bool* out);
/// A string (a number is taken as its text); false for anything else.
bool luaval_to_std_string(lua_State* L, int index, std::string* out);
/// A table of 16 numbers, column-major as Mat4 stores them; false otherwise (out unchanged).
bool luaval_to_mat4(lua_State* L, int index, Mat4* out);
/// Pushes a table of the 16 numbers of `m`, column-major.
void mat4_to_luaval(lua_State* L, const Mat4& m);

/// A live engine object of script type `scriptType` (or derived) as a T; false for nil,
/// other values, destroyed objects and objects of another native class.
template <typename T>
bool luaval_to_object(lua_State* L, int index, const char* scriptType, T** out) {
    if (index < 0 && index > LUA_REGISTRYINDEX) {
        index = lua_gettop(L) + index + 1;  // tolua++ pushes before it reads the index
    }
    tolua_Error err{};
    if (lua_isnil(L, index) || !tolua_isusertype(L, index, scriptType, 0, &err)) {
        return false;
    }
    T* object = dynamic_cast<T*>(static_cast<RefCounted*>(tolua_tousertype(L, index, nullptr)));
    if (object == nullptr) {
        return false;
    }
    *out = object;
    return true;
}

/// Pushes an engine object with its most specific script type (nil for null).
inline void object_to_luaval(lua_State* L, RefCounted* object, const char* fallbackType) {
    ScriptEngine::getInstance().pushObject(L, object, fallbackType);
}

/// One call of an engine-style function registered with setFunctions(L, EngineClass, ...):
/// the checks and error texts, all named from the one name and class it was registered with
/// ("<bindingModule><shortName>_<name>" in the function errors, "<scriptType>:<name>" in the
/// count errors).
/// Each raise does not return.
class EngineCall {
public:
    /// Reads the running function's names.
    explicit EngineCall(lua_State* L);

    /// The number of arguments after self or the class table.
    int argc() const { return argumentCount(state); }
    /// The instance in argument 1 as a T, with exactly `expected` further arguments (any
    /// count when `expected` < 0); null only after raising the #ferror, invalid 'cobj' or
    /// wrong-count error.
    template <typename T>
    T* self(int expected) {
        if (!checkReceiver(false)) {
            return nullptr;
        }
        T* cobj = selfObject<T>(state);
        if (cobj == nullptr) {
            raiseInvalidCobj(state, bindingName);
            return nullptr;
        }
        if (expected >= 0 && argc() != expected) {
            wrongCount(expected);
            return nullptr;
        }
        return cobj;
    }
    /// Whether argument 1 is the class table and `expected` arguments follow; false only
    /// after raising. A constructor (new) counts with the methods' text, create with its own.
    bool classCall(int expected, bool constructor);
    /// Whether argument 1 is the class table; false only after raising the #ferror error.
    bool checkClassTable();
    /// Raises the wrong-count error (the static functions' text when `isStatic`).
    int wrongCount(int expected, bool isStatic = false);
    /// Raises "invalid arguments in function '<binding>'".
    int invalid();
    /// The class's script type.
    const char* scriptType() const { return type; }

private:
    bool checkReceiver(bool classTable);

    lua_State* state;
    const char* type;
    char bindingName[128];
    char scriptName[128];
};

/// Declares `scriptType`, registers class T in the open module under `shortName` with its
/// base script type and collector, and records it in the script engine's two registries.
/// The caller then fills the class table between tolua_beginmodule/tolua_endmodule.
template <typename T>
void registerEngineClass(lua_State* L, const char* shortName, const char* scriptType,
                         const char* baseType, lua_CFunction collector) {
    tolua_usertype(L, scriptType);
    tolua_cclass(L, shortName, scriptType, baseType, collector);
    ScriptEngine::getInstance().registerScriptType<T>(shortName, scriptType);
}

/// Pushes an object a script made with new: Lua owns its first reference, which the collector
/// (collectObject) drops; where no userdata can be made for it (nil pushed), that reference
/// is dropped at once. Returns 1.
int pushNewObject(lua_State* L, RefCounted* object, const char* scriptType);
/// The collector of classes whose new hands Lua the first reference: releases it.
int collectObject(lua_State* L);

/// The new of a class T registered with setFunctions(L, EngineClass, ...): no argument, an
/// object whose first reference Lua owns (pushNewObject).
template <typename T>
int newObject(lua_State* L) {
    EngineCall call(L);
    if (!call.classCall(0, true)) {
        return 0;
    }
    return pushNewObject(L, new T(), call.scriptType());
}

/// The create of a class T without arguments: T::create(), or nil when it fails.
template <typename T>
int createObject(lua_State* L) {
    EngineCall call(L);
    if (!call.classCall(0, false)) {
        return 0;
    }
    object_to_luaval(L, T::create(), call.scriptType());
    return 1;
}

/// registerEngineClass under the names of `names`, then opens its class table (fill it with
/// setFunctions(L, names, ...), close it with tolua_endmodule).
template <typename T>
void beginEngineClass(lua_State* L, const EngineClass& names, const char* baseType,
                      lua_CFunction collector) {
    registerEngineClass<T>(L, names.shortName, names.scriptType, baseType, collector);
    tolua_beginmodule(L, names.shortName);
}

}  // namespace engine::lua
