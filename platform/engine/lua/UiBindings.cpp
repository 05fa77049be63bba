// The engine's UI widget module: the `engine.ui` table that widget bindings fill.
#include "engine/lua/UiBindings.h"

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include "engine/lua/BindingParts.h"

namespace engine::lua {

void beginUiModule(lua_State* L) {
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "engine", 0);
    tolua_beginmodule(L, "engine");
    tolua_module(L, "ui", 0);
    tolua_beginmodule(L, "ui");
}

void endUiModule(lua_State* L) {
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
}

}  // namespace engine::lua

void registerEngineUi(lua_State* L) {
    using namespace engine::lua;
    tolua_open(L);
    declareEngineTypes(L);
    // tolua++ copies a class's ancestors when the class is registered, so the chain must
    // stand before any widget derives from it; the engine bindings reuse these tables.
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "engine", 0);
    tolua_beginmodule(L, "engine");
    tolua_cclass(L, "Ref", "engine.Ref", "", nullptr);
    tolua_cclass(L, "Node", "engine.Node", "engine.Ref", nullptr);
    tolua_cclass(L, "Widget", "engine.Widget", "engine.Node", nullptr);
    tolua_module(L, "ui", 0);
    tolua_endmodule(L);
    tolua_endmodule(L);
}
