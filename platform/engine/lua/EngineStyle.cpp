// Helpers for bindings in the engine's own style: self checks, error texts, converters.
#include "engine/lua/EngineStyle.h"

#include "engine/lua/ArgCheck.h"

extern "C" {
#include <lauxlib.h>
}

#include <cmath>
#include <cstdio>
#include <limits>

namespace engine::lua {

// Checks the receiver and arguments of a script call, raises errors with fixed texts, and moves
// numbers, strings, matrices and objects between the Lua stack and C++. An EngineCall reads its
// function's names from the running closure's upvalues, then tests argument 1 before it counts the
// rest. The converters report an unsuitable value by returning false and leave raising to their
// caller. Objects that a script makes with new pass through pushNewObject, and collectObject later
// drops the reference given to Lua there.
bool isSelf(lua_State* L, const char* scriptType, tolua_Error* err) {
    return tolua_isusertype(L, 1, scriptType, 0, err) != 0;
}

bool isClassTable(lua_State* L, const char* scriptType, tolua_Error* err) {
    return tolua_isusertable(L, 1, scriptType, 0, err) != 0;
}

int argumentCount(lua_State* L) {
    // For obj:f(1, 2) the stack holds three values and the result is 2. An empty stack would give
    // -1, so the receiver has to be tested before the count is used.
    return lua_gettop(L) - 1;
}

int raiseFunctionError(lua_State* L, const char* binding, tolua_Error* err) {
    return raiseArgumentError(L, binding, *err);
}

int raiseInvalidCobj(lua_State* L, const char* binding) {
    return raiseError(L, "invalid 'cobj' in function '%s'", binding);
}

int raiseWrongArgumentCount(lua_State* L, const char* scriptName, int got, int expected) {
    return raiseError(L, "%s has wrong number of arguments: %d, was expecting %d \n", scriptName,
                      got, expected);
}

int raiseWrongArgumentCountStatic(lua_State* L, const char* scriptName, int got, int expected) {
    return raiseError(L, "%s has wrong number of arguments: %d, was expecting %d\n ", scriptName,
                      got, expected);
}

int raiseInvalidArguments(lua_State* L, const char* binding) {
    return raiseError(L, "invalid arguments in function '%s'", binding);
}

EngineCall::EngineCall(lua_State* L) : state(L) {
    // The strings belong to the running closure's upvalues, so `type`, which keeps pointing into
    // one of them, must not be used after the function has returned.
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    const char* scriptTypeName = lua_tostring(L, lua_upvalueindex(2));
    const char* prefix = lua_tostring(L, lua_upvalueindex(3));
    name = name != nullptr ? name : "?";
    type = scriptTypeName != nullptr ? scriptTypeName : "?";
    // Texts beyond 127 characters are cut. The buffers need no destructor, so a raise that leaves
    // by longjmp skips no cleanup here.
    std::snprintf(bindingName, sizeof bindingName, "%s%s", prefix != nullptr ? prefix : "", name);
    std::snprintf(scriptName, sizeof scriptName, "%s:%s", type, name);
}

bool EngineCall::checkReceiver(bool classTable) {
    tolua_Error err{};
    if (!(classTable ? isClassTable(state, type, &err) : isSelf(state, type, &err))) {
        raiseFunctionError(state, bindingName, &err);
        return false;
    }
    return true;
}

bool EngineCall::checkClassTable() {
    return checkReceiver(true);
}

bool EngineCall::classCall(int expected, bool constructor) {
    if (!checkClassTable()) {
        return false;
    }
    if (argc() != expected) {
        wrongCount(expected, !constructor);
        return false;
    }
    return true;
}

int EngineCall::wrongCount(int expected, bool isStatic) {
    return isStatic ? raiseWrongArgumentCountStatic(state, scriptName, argc(), expected)
                    : raiseWrongArgumentCount(state, scriptName, argc(), expected);
}

int EngineCall::invalid() {
    return raiseInvalidArguments(state, bindingName);
}

int pushNewObject(lua_State* L, RefCounted* object, const char* scriptType) {
    object_to_luaval(L, object, scriptType);
    // The object must not be null: null is pushed as nil too and would lead into the release
    // below.
    if (lua_type(L, -1) != LUA_TUSERDATA) {
        object->release();
        return 1;
    }
    // From here on the garbage collector runs the class's collector for this userdata; without
    // this entry the first reference would stay held.
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

int collectObject(lua_State* L) {
    if (auto* object = static_cast<RefCounted*>(tolua_tousertype(L, 1, nullptr))) {
        object->release();
    }
    return 0;
}

bool luaval_to_number(lua_State* L, int index, double* out) {
    // The type is compared exactly, so the string "12" is refused although lua_tonumber could
    // convert it.
    if (lua_type(L, index) != LUA_TNUMBER) {
        return false;
    }
    *out = static_cast<double>(lua_tonumber(L, index));
    return true;
}

bool luaval_to_float(lua_State* L, int index, float* out) {
    double value = 0;
    if (!luaval_to_number(L, index, &value)) {
        return false;
    }
    *out = static_cast<float>(value);
    return true;
}

bool luaval_to_int32(lua_State* L, int index, int* out) {
    double value = 0;
    if (!luaval_to_number(L, index, &value) || std::isnan(value)) {
        return false;
    }
    value = std::trunc(value);
    // Clamping comes before the cast, which is undefined for values outside int: -2.9 gives -2 and
    // 3e9 gives 2147483647.
    constexpr double kMin = std::numeric_limits<int>::min();
    constexpr double kMax = std::numeric_limits<int>::max();
    *out = static_cast<int>(value < kMin ? kMin : (value > kMax ? kMax : value));
    return true;
}

bool luaval_to_uint32(lua_State* L, int index, uint32_t* out) {
    double value = 0;
    if (!luaval_to_number(L, index, &value) || std::isnan(value)) {
        return false;
    }
    value = std::trunc(value);
    // Values out of range are refused, not clamped as in luaval_to_int32. Truncation has already
    // run, so -0.5 passes as 0 and 4294967295.5 as 4294967295, while 4294967296 fails.
    if (value < 0.0 || value > static_cast<double>(std::numeric_limits<uint32_t>::max())) {
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

bool luaval_to_boolean(lua_State* L, int index, bool* out) {
    if (lua_type(L, index) != LUA_TBOOLEAN) {
        return false;
    }
    *out = lua_toboolean(L, index) != 0;
    return true;
}

bool luaval_to_std_string(lua_State* L, int index, std::string* out) {
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        return false;
    }
    size_t length = 0;
    // A number is turned into a string in its own stack slot, which would upset lua_next if that
    // slot held a traversal key.
    const char* text = lua_tolstring(L, index, &length);
    out->assign(text, length);
    return true;
}

bool luaval_to_mat4(lua_State* L, int index, Mat4* out) {
    if (lua_type(L, index) != LUA_TTABLE) {
        return false;
    }
    // Indices at or below LUA_REGISTRYINDEX are pseudo-indices and stay as they are. With three
    // values on the stack, -1 becomes 3.
    if (index < 0 && index > LUA_REGISTRYINDEX) {
        index = lua_gettop(L) + index + 1;  // the pushes below would shift a relative index
    }
    Mat4 m;
    for (int i = 0; i < 16; ++i) {
        lua_rawgeti(L, index, i + 1);
        const bool isNumber = lua_type(L, -1) == LUA_TNUMBER;
        m.m[i] = static_cast<float>(lua_tonumber(L, -1));
        // Popping before the test keeps the stack balanced on the early return too.
        lua_pop(L, 1);
        if (!isNumber) {
            return false;
        }
    }
    *out = m;
    return true;
}

void mat4_to_luaval(lua_State* L, const Mat4& m) {
    lua_createtable(L, 16, 0);
    for (int i = 0; i < 16; ++i) {
        lua_pushnumber(L, static_cast<lua_Number>(m.m[i]));
        // This takes the number off again, which leaves the table on top for the next round and
        // for the caller.
        lua_rawseti(L, -2, i + 1);
    }
}

}  // namespace engine::lua
