#pragma once

// The script class SdkManager (global table), registered tolua++-style.

#include "engine/Export.h"

struct lua_State;

/// Opens tolua++ on `L` and registers the class SdkManager with its constants and
/// functions; one result. Run once, on the main thread, during launch.
extern "C" ZEL_EXPORT int luaopen_SdkManager_luabinding(lua_State* L);

/// The registration itself (luaopen_SdkManager_luabinding calls it).
int tolua_SdkManager_luabinding_open(lua_State* L);
