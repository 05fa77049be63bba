// engine.Hello for the scripts, registered in the engine's binding style.
#include "lua_bindings/lua_hello_auto.h"

#include "engine/lua/EngineStyle.h"
#include "lua_bindings/Hello.h"

using engine::Hello;
using namespace engine::lua;

namespace {

constexpr const char* kHello = "engine.Hello";

int lua_engine_Hello_new(lua_State* L) {
    tolua_Error err{};
    if (!isClassTable(L, kHello, &err)) {
        return raiseFunctionError(L, "lua_engine_Hello_new", &err);
    }
    // The class table is not counted: a call without arguments gives 0, and one extra value gives
    // 1 and raises the error.
    const int argc = argumentCount(L);
    if (argc != 0) {
        return raiseWrongArgumentCount(L, "engine.Hello:new", argc, 0);
    }
    auto* cobj = new Hello();
    // Lua owns the first reference: the collector drops it (at once when no userdata is made).
    object_to_luaval(L, cobj, kHello);
    // Without a userdata there is nothing for the collector to find later, so the reference has to
    // be dropped here or the object would leak.
    if (lua_type(L, -1) != LUA_TUSERDATA) {
        cobj->release();
        return 1;
    }
    // Marks the userdata on top of the stack as owned by Lua, so that collecting it runs the
    // collector registered for the class.
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

// Runs when Lua collects an owned userdata. It releases one reference instead of deleting, so an
// object that C++ code still holds outlives its Lua value.
int lua_engine_Hello_collect(lua_State* L) {
    if (auto* cobj = static_cast<engine::RefCounted*>(tolua_tousertype(L, 1, nullptr))) {
        cobj->release();
    }
    return 0;
}

int lua_engine_Hello_create(lua_State* L) {
    tolua_Error err{};
    if (!isClassTable(L, kHello, &err)) {
        return raiseFunctionError(L, "lua_engine_Hello_create", &err);
    }
    const int argc = argumentCount(L);
    if (argc != 0) {
        return raiseWrongArgumentCountStatic(L, "engine.Hello:create", argc, 0);
    }
    // Unlike new, this does not call tolua_register_gc, so it hands Lua no reference to drop.
    object_to_luaval(L, Hello::create(), kHello);
    return 1;
}

int lua_engine_Hello_init(lua_State* L) {
    tolua_Error err{};
    if (!isSelf(L, kHello, &err)) {
        return raiseFunctionError(L, "lua_engine_Hello_init", &err);
    }
    auto* cobj = selfObject<Hello>(L);
    // The check above is about the argument's type; the pointer itself is tested here, before a
    // method is called on it.
    if (cobj == nullptr) {
        return raiseInvalidCobj(L, "lua_engine_Hello_init");
    }
    const int argc = argumentCount(L);
    if (argc != 0) {
        return raiseWrongArgumentCount(L, "engine.Hello:init", argc, 0);
    }
    // The new binding does not call init, so a script that uses it calls this itself and sees a
    // failure as false.
    lua_pushboolean(L, cobj->init() ? 1 : 0);
    return 1;
}

int lua_engine_Hello_sayHello(lua_State* L) {
    tolua_Error err{};
    if (!isSelf(L, kHello, &err)) {
        return raiseFunctionError(L, "lua_engine_Hello_sayHello", &err);
    }
    auto* cobj = selfObject<Hello>(L);
    if (cobj == nullptr) {
        return raiseInvalidCobj(L, "lua_engine_Hello_sayHello");
    }
    const int argc = argumentCount(L);
    if (argc != 0) {
        return raiseWrongArgumentCount(L, "engine.Hello:sayHello", argc, 0);
    }
    cobj->sayHello();
    return 0;
}

void lua_register_engine_Hello(lua_State* L) {
    // The collector passed here is what new relies on to give its reference back.
    registerEngineClass<Hello>(L, "Hello", kHello, "engine.Ref", lua_engine_Hello_collect);
    tolua_beginmodule(L, "Hello");
    tolua_function(L, "new", lua_engine_Hello_new);
    tolua_function(L, "create", lua_engine_Hello_create);
    tolua_function(L, "init", lua_engine_Hello_init);
    tolua_function(L, "sayHello", lua_engine_Hello_sayHello);
    tolua_endmodule(L);
}

}  // namespace

int register_all_Hello(lua_State* L) {
    tolua_open(L);
    tolua_usertype(L, "engine.Ref");  // the base, when the engine bindings are not there
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    // tolua_module keeps a table that already exists, so classes registered earlier under engine
    // stay in place.
    tolua_module(L, "engine", 0);
    tolua_beginmodule(L, "engine");
    lua_register_engine_Hello(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 0;
}
