/* Entry of the preloaded modules, in the launch's order. */

#include <lauxlib.h>

#include "luamods/luamods.h"

void luamods_preload(lua_State* L) {
    luaL_findtable(L, LUA_GLOBALSINDEX, "package.preload", 2);
    lua_pushcfunction(L, luaopen_pack);
    lua_setfield(L, -2, "pack");
    lua_pushcfunction(L, luaopen_lsqlite3);
    lua_setfield(L, -2, "lsqlite3");
    lua_pop(L, 1);
}
