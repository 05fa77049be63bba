#pragma once

/* Lua modules the launch enters or opens that Debian does not package. Every entry point
   works on any lua_State and leaves the stack as the Lua C API expects. */

#include "engine/Export.h"

/* lua.h declares nothing for C++ itself, so C++ includes it inside the C block here. */
#ifdef __cplusplus
extern "C" {
#endif

#include <lua.h>

/** Opens "pack": adds string.pack and string.unpack; returns 0 results. */
ZEL_EXPORT int luaopen_pack(lua_State* L);

/** Opens "lsqlite3": returns the read-only module table, also set as the global sqlite3. */
ZEL_EXPORT int luaopen_lsqlite3(lua_State* L);

/** Opens the protocol-buffer module: returns its table, also stored as package.loaded
    "protobuf" and as the global protobuf. */
ZEL_EXPORT int luaopen_protobuf(lua_State* L);

/** When _G is a table: sets the global read_protobuf_file_c and opens the protocol-buffer
    module. Leaves the stack unchanged; returns 0. */
ZEL_EXPORT int register_pbc_module(lua_State* L);

/** Enters "pack" and "lsqlite3" in package.preload, so scripts load them with require. */
ZEL_EXPORT void luamods_preload(lua_State* L);

#ifdef __cplusplus
}
#endif
