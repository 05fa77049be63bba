#pragma once

/* Registry tables the modules keep their objects in. */

#ifdef __cplusplus
extern "C" {
#endif

#include <lua.h>

/** Pushes the registry's table at key, whose values are weak; makes it on first use. */
void luamods_push_weak_values(lua_State* L, const char* key);

#ifdef __cplusplus
}
#endif
