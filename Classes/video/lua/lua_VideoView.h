#pragma once

struct lua_State;

/// Registers the class engine.ui.VideoView (derived from engine.Widget) in the UI widget
/// module; registerEngineUi must have run on this state. Listeners set from scripts call
/// their Lua function with (widget, event, argument) or (widget, first text, second text).
int registerVideoView(lua_State* L);
