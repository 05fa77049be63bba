#pragma once

// The parts registerEngineBindings() is made of, each filling its classes into the open
// module "engine" (types are declared beforehand by declareEngineTypes).

struct lua_State;

namespace engine::lua {

/// Declares every script type of the engine to tolua++.
void declareEngineTypes(lua_State* L);
/// engine.quit and the classes MainLoop, Scheduler, CustomEvents and FileSearch.
void registerServiceBindings(lua_State* L);
/// Ref, Node, Scene, Widget, Sprite and Texture2D.
void registerNodeBindings(lua_State* L);
/// The actions.
void registerActionBindings(lua_State* L);
/// engine.Label (after the node bindings: it derives from engine.Sprite).
void registerLabelBindings(lua_State* L);
/// engine.Touch.
void registerTouchBindings(lua_State* L);
/// Drops the touch listeners that scripts of an earlier state added.
void forgetTouchListeners();
/// Records the native classes in the script engine's two type registries.
void registerEngineScriptTypes();
/// Drops the per-frame callbacks and listeners that scripts of an earlier state added.
void forgetScriptCallbacks();

}  // namespace engine::lua
