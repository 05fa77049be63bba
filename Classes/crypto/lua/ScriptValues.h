#pragma once

// How the crypto script tables take paths and give back texts the native side allocated.

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdlib>
#include <cstring>

#include "engine/lua/ArgCheck.h"

namespace zelframe {

namespace crypto {

/// The text of path argument `index` (already checked to be a string or number). Raises
/// "<function>: path contains a zero byte" (after the calling script's position) for a path
/// holding one: the file system would
/// silently take the shorter path before it.
inline const char* pathArg(lua_State* L, int index, const char* function) {
    size_t size = 0;
    const char* path = lua_tolstring(L, index, &size);
    if (path != nullptr && std::strlen(path) != size) {
        engine::lua::raiseError(L, "%s: path contains a zero byte", function);
    }
    return path;
}

/// Pushes `text` (nil for null) and frees it with free(); returns 1.
inline int pushOwnedText(lua_State* L, char* text) {
    if (text != nullptr) {
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
    std::free(text);
    return 1;
}

}  // namespace crypto

}  // namespace zelframe
