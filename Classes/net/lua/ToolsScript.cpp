// The two Tools operations that hand their result to the script engine's main Lua state.
#include <lua.hpp>

#include <string>

#include "engine/script/ScriptEngine.h"
#include "net/Tools.h"

namespace zelframe {

namespace {

int leaveOnMainState(const std::string& bytes) {
    lua_State* L = engine::ScriptEngine::getInstance().getLuaState();
    lua_settop(L, 0);
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

}  // namespace

int Tools::encrypt(std::string text) {
    return leaveOnMainState(encryptText(text));
}

int Tools::decrypt(const char* data) {
    return leaveOnMainState(decryptText(data));
}

}  // namespace zelframe
