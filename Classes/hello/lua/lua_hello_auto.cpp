// engine.Hello for the scripts, registered in the engine's binding style.
#include "hello/lua/lua_hello_auto.h"

#include "engine/lua/ClassBinding.h"
#include "engine/lua/EngineStyle.h"
#include "hello/Hello.h"

using engine::Hello;
using namespace engine::lua;

namespace {

constexpr EngineClass kHello{"Hello", "engine.Hello", "lua_engine_"};

int lua_engine_Hello_new(lua_State* L) {
    if (!EngineCall(L).classCall(0, true)) {
        return 0;
    }
    auto* cobj = new Hello();
    // Lua owns the first reference: the collector drops it (at once when no userdata is made).
    object_to_luaval(L, cobj, kHello.scriptType);
    if (lua_type(L, -1) != LUA_TUSERDATA) {
        cobj->release();
        return 1;
    }
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

int lua_engine_Hello_collect(lua_State* L) {
    if (auto* cobj = static_cast<engine::RefCounted*>(tolua_tousertype(L, 1, nullptr))) {
        cobj->release();
    }
    return 0;
}

int lua_engine_Hello_create(lua_State* L) {
    if (!EngineCall(L).classCall(0, false)) {
        return 0;
    }
    object_to_luaval(L, Hello::create(), kHello.scriptType);
    return 1;
}

int lua_engine_Hello_init(lua_State* L) {
    auto* cobj = EngineCall(L).self<Hello>(0);
    if (cobj == nullptr) {
        return 0;
    }
    lua_pushboolean(L, cobj->init() ? 1 : 0);
    return 1;
}

int lua_engine_Hello_sayHello(lua_State* L) {
    if (auto* cobj = EngineCall(L).self<Hello>(0)) {
        cobj->sayHello();
    }
    return 0;
}

}  // namespace

int register_all_Hello(lua_State* L) {
    tolua_open(L);
    tolua_usertype(L, "engine.Ref");  // the base, when the engine bindings are not there
    openModule(L, "engine");
    registerEngineClass<Hello>(L, kHello.shortName, kHello.scriptType, "engine.Ref",
                               lua_engine_Hello_collect);
    tolua_beginmodule(L, kHello.shortName);
    setFunctions(L, kHello,
                 {{"new", lua_engine_Hello_new},
                  {"create", lua_engine_Hello_create},
                  {"init", lua_engine_Hello_init},
                  {"sayHello", lua_engine_Hello_sayHello}});
    tolua_endmodule(L);
    closeModule(L, "engine");
    return 0;
}
