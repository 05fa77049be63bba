// tolua++'s own script functions that reach object lifetimes and types, made safe for engine
// objects: tolua.takeownership, tolua.releaseownership and tolua.cast; and those that read
// their arguments unchecked (tolua.setpeer, getpeer, inherit), made to check them.
#include "engine/lua/ToluaGuards.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include "engine/core/RefCounted.h"
#include "engine/lua/ArgCheck.h"
#include "engine/script/ScriptEngine.h"

namespace engine::lua {
namespace {

// Whether the value at `index` is a full userdata whose box still holds an object (tolua++
// would read a light userdata as a box, and an emptied box as an object at address 0).
bool isLiveUserdata(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TUSERDATA &&
           *static_cast<void**>(lua_touserdata(L, index)) != nullptr;
}

// The engine object in a full userdata at `index`, or null (another kind of value, an
// emptied userdata, or an object that is no engine object).
RefCounted* engineObjectAt(lua_State* L, int index) {
    if (!isLiveUserdata(L, index)) {
        return nullptr;
    }
    void* pointer = *static_cast<void**>(lua_touserdata(L, index));
    if (!ScriptEngine::getInstance().isPushedObject(pointer)) {
        return nullptr;
    }
    return static_cast<RefCounted*>(pointer);
}

// Calls the original function (upvalue 1) with the arguments; its results.
int callOriginal(lua_State* L) {
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    return lua_gettop(L);
}

// Whether the metatable of the userdata at `index` holds a collector of the class's own;
// tolua++ would otherwise free() the object with the C library's allocator.
bool hasOwnCollector(lua_State* L, int index) {
    if (!lua_getmetatable(L, index)) {
        return false;
    }
    lua_pushstring(L, ".collector");
    lua_rawget(L, -2);
    const bool found = lua_isfunction(L, -1);
    lua_pop(L, 2);
    return found;
}

int refuseOwnership(lua_State* L, const char* why) {
    return raiseError(L, "invalid 'object' in function 'takeownership': %s", why);
}

// A collector would release a reference Lua never took, or free() what it never allocated:
// only objects of a class with its own collector that are no engine objects are taken.
int takeOwnership(lua_State* L) {
    if (!isLiveUserdata(L, 1)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (engineObjectAt(L, 1) != nullptr) {
        return refuseOwnership(L,
                               "engine objects are reference counted: use retain() and release()");
    }
    if (!hasOwnCollector(L, 1)) {
        return refuseOwnership(L, "its class has no collector");
    }
    return callOriginal(L);
}

// The reference Lua's collector owned becomes the scripts': release() drops it, and closing
// the state gives it back.
int releaseOwnership(lua_State* L) {
    if (!isLiveUserdata(L, 1)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    RefCounted* object = engineObjectAt(L, 1);
    lua_settop(L, 1);
    callOriginal(L);
    if (object != nullptr && lua_toboolean(L, -1) != 0) {
        ScriptEngine::getInstance().adoptForScript(object);
    }
    return 1;
}

// Only casts that hold: to a type the value already is (it is returned as it is), or an engine
// object down to a registered class it is an instance of. Anything else is nil.
int cast(lua_State* L) {
    size_t length = 0;
    const char* type = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
    if (type == nullptr || !isLiveUserdata(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    tolua_Error err{};
    if (tolua_isusertype(L, 1, type, 0, &err) != 0) {
        lua_settop(L, 1);
        return 1;
    }
    RefCounted* object = engineObjectAt(L, 1);
    ScriptEngine& scripts = ScriptEngine::getInstance();
    if (object != nullptr && scripts.isInstanceOfScriptType(object, std::string(type, length))) {
        scripts.pushObjectAs(L, object, type);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// tolua++ hands whatever it gets to lua_setfenv and lua_rawset, which take only the types
// they expect (anything else reads a number or nil as a table), and counts its arguments
// from the top, so a missing one reads below the call. Each check gives plain Lua errors.

int argumentsRefused(lua_State* L, const char* function, const char* expected) {
    return raiseError(L, "invalid arguments in function '%s': %s expected", function, expected);
}

// setpeer(object, peer): a full userdata and a table or nil.
int setPeer(lua_State* L) {
    const int peer = lua_type(L, 2);
    if (lua_type(L, 1) != LUA_TUSERDATA || (peer != LUA_TTABLE && peer != LUA_TNIL)) {
        return argumentsRefused(L, "setpeer", "a userdata and a table or nil");
    }
    lua_settop(L, 2);
    return callOriginal(L);
}

// getpeer(object): the peer of a full userdata; nil for anything else.
int getPeer(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA) {
        lua_pushnil(L);
        return 1;
    }
    lua_settop(L, 1);
    return callOriginal(L);
}

// inherit(table, object): the table a Lua object is made of, and its native object.
int inherit(lua_State* L) {
    if (lua_type(L, 1) != LUA_TTABLE) {
        return argumentsRefused(L, "inherit", "a table and an object");
    }
    lua_settop(L, 2);
    return callOriginal(L);
}

// Sets table[name] to `guard`, with the function it replaces as its upvalue.
void replace(lua_State* L, int table, const char* name, lua_CFunction guard) {
    lua_getfield(L, table, name);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, guard, 1);
    lua_setfield(L, table, name);
}

}  // namespace

void guardToluaFunctions(lua_State* L) {
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        const int table = lua_gettop(L);
        replace(L, table, "takeownership", takeOwnership);
        replace(L, table, "releaseownership", releaseOwnership);
        replace(L, table, "cast", cast);
        replace(L, table, "setpeer", setPeer);
        replace(L, table, "getpeer", getPeer);
        replace(L, table, "inherit", inherit);
    }
    lua_pop(L, 1);
}

}  // namespace engine::lua
