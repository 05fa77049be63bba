// Calls the network engine's script handlers through the script engine.
#include "net/lua/LuaHandlerCaller.h"

extern "C" {
#include <lua.h>
}

#include <cstddef>

#include "engine/script/ScriptEngine.h"

namespace zelframe {

// Turns a handler id and its arguments into a Lua call. The overloads with arguments push them on
// the script engine's Lua state in parameter order, then give executeFunctionByHandler the number
// pushed. That number must match the pushes: the last overload pushes a string and an integer, so
// it passes 2.
LuaHandlerCaller& LuaHandlerCaller::getInstance() {
    static LuaHandlerCaller caller;
    return caller;
}

void LuaHandlerCaller::call(int handler) {
    engine::ScriptEngine::getInstance().executeFunctionByHandler(handler, 0);
}

void LuaHandlerCaller::call(int handler, int a) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    lua_pushinteger(scripts.getLuaState(), a);
    scripts.executeFunctionByHandler(handler, 1);
}

void LuaHandlerCaller::call(int handler, int a, int b) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    lua_State* L = scripts.getLuaState();
    lua_pushinteger(L, a);
    lua_pushinteger(L, b);
    scripts.executeFunctionByHandler(handler, 2);
}

void LuaHandlerCaller::call(int handler, const char* bytes, int len, int n) {
    engine::ScriptEngine& scripts = engine::ScriptEngine::getInstance();
    lua_State* L = scripts.getLuaState();
    // A zero or negative len becomes an empty string; cast directly, -1 would turn into a huge
    // size_t.
    lua_pushlstring(L, bytes, len > 0 ? static_cast<size_t>(len) : 0);
    lua_pushinteger(L, n);
    scripts.executeFunctionByHandler(handler, 2);
}

void LuaHandlerCaller::release(int handler) {
    engine::ScriptEngine::getInstance().removeHandler(handler);
}

}  // namespace zelframe
