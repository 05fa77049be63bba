#pragma once

struct lua_State;

/// Creates the engine's UI widget module, the table `engine.ui`, and declares the widget
/// class chain (engine.Ref, engine.Node, engine.Widget) so widget classes can join the module
/// before the engine bindings fill those classes in. The engine's own video player and web
/// view widgets have no desktop counterpart, so the module starts empty.
void registerEngineUi(lua_State* L);

namespace engine::lua {

/// Opens `engine.ui` as the current tolua++ module (after registerEngineUi); a widget
/// class registered now becomes engine.ui.<Name>. Close with endUiModule.
void beginUiModule(lua_State* L);
/// Closes what beginUiModule opened.
void endUiModule(lua_State* L);

}  // namespace engine::lua
