// The Crypto operations that hand their result to the script engine's main Lua state.
#include <lua.hpp>

#include "crypto/Crypto.h"
#include "crypto/lua/ScriptValues.h"
#include "engine/script/ScriptEngine.h"

namespace zelframe {

namespace {

// Empties the main state's current frame and leaves `text` there (nil for null).
int leaveOnMainState(char* text) {
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    lua_settop(L, 0);
    return crypto::pushOwnedText(L, text);
}

}  // namespace

int Crypto::encryptDesLua(const char* text, const char* key) {
    return leaveOnMainState(encryptDes(text, key));
}

int Crypto::decryptDesLua(const char* data, const char* key) {
    return leaveOnMainState(decryptDes(data, key));
}

}  // namespace zelframe
