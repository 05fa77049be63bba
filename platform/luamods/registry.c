/* Registry tables the modules keep their objects in. */

#include "luamods/registry.h"

/* Looks key up in the registry and, when no table is there, builds one with __mode "v", stores it
   and leaves it on top. */
void luamods_push_weak_values(lua_State* L, const char* key) {
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}
