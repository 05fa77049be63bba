#pragma once

struct lua_State;

/// Registers engine.Hello (script type "engine.Hello", based on engine.Ref) in the module
/// `engine`, in the engine's binding style, and records it in the two type registries.
int register_all_Hello(lua_State* L);
