#pragma once

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

/// Enters `open` in package.preload under `name`, so scripts load it with require.
void lua_preload_module(lua_State* L, const char* name, lua_CFunction open);

/// Registers the engine's optional script modules that exist on this platform: the network
/// module (LuaSocket's "socket.core" and "mime.core" in package.preload). Sound, scene
/// reader, armatures, skeletal animation and the audio engine have no desktop counterpart.
void lua_module_register(lua_State* L);
