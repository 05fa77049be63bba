// Enters the native Lua modules in package.preload.
#include "engine/script/EngineModules.h"

#include <lua.hpp>

extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

void lua_preload_module(lua_State* L, const char* name, lua_CFunction open) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, open);
    lua_setfield(L, -2, name);
    // lua_setfield has popped the function; this removes preload and package, leaving the stack as
    // it was.
    lua_pop(L, 2);
}

void lua_module_register(lua_State* L) {
    // Nothing is opened here: each open function runs when a script first requires its module.
    lua_preload_module(L, "socket.core", luaopen_socket_core);
    lua_preload_module(L, "mime.core", luaopen_mime_core);
}
