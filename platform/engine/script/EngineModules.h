#pragma once

struct lua_State;

/// Registers the engine's optional script modules that exist on this platform: the network
/// module (LuaSocket's "socket.core" and "mime.core" in package.preload). Sound, scene
/// reader, armatures, skeletal animation and the audio engine have no desktop counterpart.
void lua_module_register(lua_State* L);
