// The global table engine with the engine's script classes.
#include "engine/lua/EngineBindings.h"

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include "engine/core/RefCounted.h"
#include "engine/lua/BindingParts.h"
#include "engine/lua/ScriptHandler.h"
#include "engine/lua/ToluaGuards.h"
#include "engine/scene/Action.h"
#include "engine/scene/IntervalActions.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Texture2D.h"
#include "engine/scene/Widget.h"
#include "engine/script/ScriptEngine.h"

namespace engine::lua {

// Builds the global table engine in a Lua state and ties the native classes to their script types.
// registerEngineBindings drives the work: it cuts off what an earlier state left behind, declares
// the type names, lets each group of bindings fill in its classes, and last records the native
// classes in the ScriptEngine singleton. The type name is the key these steps share, so it must be
// spelled the same where a type is declared, where its class is registered and where its objects
// are pushed.
void declareEngineTypes(lua_State* L) {
    static const char* const kTypes[] = {
        "engine.Ref",
        "engine.Node",
        "engine.Scene",
        "engine.Widget",
        "engine.Sprite",
        "engine.Texture2D",
        "engine.Action",
        "engine.FiniteTimeAction",
        "engine.ActionInterval",
        "engine.ActionInstant",
        "engine.MoveTo",
        "engine.MoveBy",
        "engine.ScaleTo",
        "engine.RotateBy",
        "engine.FadeTo",
        "engine.DelayTime",
        "engine.Sequence",
        "engine.CallFunc",
        "engine.MainLoop",
        "engine.Scheduler",
        "engine.CustomEvents",
        "engine.FileSearch",
        "engine.Renderer",
        "engine.Touch",
        "engine.Label",
    };
    for (const char* type : kTypes) {
        tolua_usertype(L, type);
    }
}

void registerEngineScriptTypes() {
    // Takes no Lua state: the records go into the singleton, and are made again each time
    // registerEngineBindings runs for a new state.
    ScriptEngine& engine = ScriptEngine::getInstance();
    engine.registerScriptType<RefCounted>("Ref", "engine.Ref");
    engine.registerScriptType<Node>("Node", "engine.Node");
    engine.registerScriptType<Scene>("Scene", "engine.Scene");
    engine.registerScriptType<Widget>("Widget", "engine.Widget");
    engine.registerScriptType<Sprite>("Sprite", "engine.Sprite");
    engine.registerScriptType<Texture2D>("Texture2D", "engine.Texture2D");
    engine.registerScriptType<Action>("Action", "engine.Action");
    engine.registerScriptType<FiniteTimeAction>("FiniteTimeAction", "engine.FiniteTimeAction");
    engine.registerScriptType<ActionInterval>("ActionInterval", "engine.ActionInterval");
    engine.registerScriptType<ActionInstant>("ActionInstant", "engine.ActionInstant");
    engine.registerScriptType<MoveTo>("MoveTo", "engine.MoveTo");
    engine.registerScriptType<MoveBy>("MoveBy", "engine.MoveBy");
    engine.registerScriptType<ScaleTo>("ScaleTo", "engine.ScaleTo");
    engine.registerScriptType<RotateBy>("RotateBy", "engine.RotateBy");
    engine.registerScriptType<FadeTo>("FadeTo", "engine.FadeTo");
    engine.registerScriptType<DelayTime>("DelayTime", "engine.DelayTime");
    engine.registerScriptType<Sequence>("Sequence", "engine.Sequence");
    engine.registerScriptType<CallFunc>("CallFunc", "engine.CallFunc");
}

}  // namespace engine::lua

void registerEngineBindings(lua_State* L) {
    using namespace engine::lua;
    // Handlers of an earlier state must neither run nor be removed from this one.
    ScriptHandler::startGeneration();
    forgetScriptCallbacks();
    forgetTouchListeners();

    // Has to come before the other tolua++ calls, which rely on the registry tables it creates.
    tolua_open(L);
    guardToluaFunctions(L);
    // Declared before any class is registered, because tolua_cclass links types that must already
    // exist.
    declareEngineTypes(L);
    // A null name stands for the global table, and engine is then created inside it. Each
    // tolua_beginmodule leaves its table on the stack until the matching tolua_endmodule below.
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "engine", 0);
    tolua_beginmodule(L, "engine");
    registerServiceBindings(L);
    // Runs before the action and label bindings, since engine.Action derives from engine.Ref and
    // engine.Label from engine.Sprite. A base registered too late would be missing from the
    // ancestors tolua++ copies for its derived classes.
    registerNodeBindings(L);
    registerActionBindings(L);
    registerTouchBindings(L);
    registerLabelBindings(L);
    // Renderer has no script functions; effect bindings take it as an argument.
    tolua_cclass(L, "Renderer", "engine.Renderer", "", nullptr);
    tolua_endmodule(L);
    tolua_endmodule(L);
    registerEngineScriptTypes();
}
