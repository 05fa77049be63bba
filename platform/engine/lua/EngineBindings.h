#pragma once

struct lua_State;

/// Creates the global table `engine` with the engine's script classes (tolua++ classes whose
/// static functions are called with the colon on the class table) and records the native
/// classes in the script engine's two type registries. Registering again for a new Lua
/// state drops the callbacks and listeners scripts of the old state had added.
void registerEngineBindings(lua_State* L);
