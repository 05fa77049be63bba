// The Crypto operations that hand their result to the script engine's main Lua state.
#include <lua.hpp>

#include <cstdlib>

#include "crypto/Crypto.h"
#include "engine/script/ScriptEngine.h"

namespace zelframe {

int Crypto::encryptDesLua(const char* text, const char* key) {
    char* hex = encryptDes(text, key);
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    lua_settop(L, 0);
    if (hex != nullptr) {
        lua_pushstring(L, hex);
    } else {
        lua_pushnil(L);
    }
    std::free(hex);
    return 1;
}

int Crypto::decryptDesLua(const char* data, const char* key) {
    char* plain = decryptDes(data, key);
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    lua_settop(L, 0);
    if (plain != nullptr) {
        lua_pushstring(L, plain);
    } else {
        lua_pushnil(L);
    }
    std::free(plain);
    return 1;
}

}  // namespace zelframe
