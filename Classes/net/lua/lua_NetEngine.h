#pragma once

// The script classes Tools, Utf8ToGb2312, Gb2312ToUtf8, UnicodeToGb2312, CNetEngine and (from
// the liquid node's lua/ folder) LiquidParticle, global tables registered tolua++-style.

#include "engine/Export.h"

struct lua_State;

/// Opens tolua++ on `L` and registers the NetEngine binding's classes with their constants and
/// functions; one result. Run once, on the main thread, during launch.
extern "C" ZEL_EXPORT int luaopen_NetEngine_luabinding(lua_State* L);

/// The registration itself (luaopen_NetEngine_luabinding calls it).
int tolua_NetEngine_luabinding_open(lua_State* L);
