// One Lua function held for a native callback, released with its last owner.
#include "engine/lua/ScriptHandler.h"

extern "C" {
#include <lua.h>
}

#include "engine/script/ScriptEngine.h"

namespace engine::lua {
namespace {

// Keeps one Lua function callable from native code: take stores it in the script engine's handler
// table under an id, while call, state and the destructor consult isLive first. This counter is
// shared by all handlers; a handler copies it when taken, so startGeneration makes earlier ones
// stale at once.
unsigned currentGeneration = 1;

}  // namespace

std::shared_ptr<ScriptHandler> ScriptHandler::take(lua_State* L, int index) {
    ScriptEngine& engine = ScriptEngine::getInstance();
    const int id = engine.toHandler(L, index);
    if (id == 0) {
        return nullptr;
    }
    return std::shared_ptr<ScriptHandler>(
        new ScriptHandler(id, engine.getLuaState(), currentGeneration));
}

ScriptHandler::~ScriptHandler() {
    if (isLive()) {
        ScriptEngine::getInstance().removeHandler(id);
    }
}

bool ScriptHandler::isLive() const {
    // A new Lua state can be allocated at the old one's address, which the pointer comparison
    // alone would accept.
    return generation == currentGeneration && ScriptEngine::getInstance().getLuaState() == luaState;
}

lua_State* ScriptHandler::state() const {
    return isLive() ? luaState : nullptr;
}

void ScriptHandler::call(int numArgs) {
    if (!isLive()) {
        return;
    }
    ScriptEngine::getInstance().executeFunctionByHandler(id, numArgs);
}

void ScriptHandler::startGeneration() {
    ++currentGeneration;
}

}  // namespace engine::lua
