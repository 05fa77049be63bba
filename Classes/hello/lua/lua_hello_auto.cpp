// engine.Hello for the scripts, registered in the engine's binding style.
#include "hello/lua/lua_hello_auto.h"

#include "engine/lua/EngineStyle.h"
#include "hello/Hello.h"

using engine::Hello;
using namespace engine::lua;

namespace {

// Makes engine::Hello usable from scripts. Registration opens the module, begins the class on
// engine.Ref and ties four script names to functions, two from shared templates and two written
// here. Those two take the native object from the call and return no values when there is none.
constexpr EngineClass kHello{"Hello", "engine.Hello", "lua_engine_"};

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
    beginEngineClass<Hello>(L, kHello, "engine.Ref", collectObject);
    setFunctions(L, kHello,
                 {{"new", newObject<Hello>},
                  {"create", createObject<Hello>},
                  {"init", lua_engine_Hello_init},
                  {"sayHello", lua_engine_Hello_sayHello}});
    // The class is ended before the module around it, the reverse of the opening order.
    tolua_endmodule(L);
    closeModule(L, "engine");
    return 0;
}
