#pragma once

#include <memory>

struct lua_State;

namespace engine::lua {

/// One Lua function held through the script engine's handler table for a native callback.
/// The handler is removed when the last owner lets go, unless the Lua state it belongs to
/// was replaced meanwhile (a new registration of the bindings starts a new generation).
class ScriptHandler {
public:
    /// Takes a handler for the function at `index`; null when it is not a function.
    static std::shared_ptr<ScriptHandler> take(lua_State* L, int index);

    ScriptHandler(const ScriptHandler&) = delete;
    ScriptHandler& operator=(const ScriptHandler&) = delete;
    ~ScriptHandler();

    /// Whether the handler still belongs to the script engine's current state.
    bool isLive() const;
    /// The main Lua state to push the call's arguments on; null when not live.
    lua_State* state() const;
    /// Calls the function with the numArgs values on top of state() (popped); errors are
    /// reported by the script engine and the caller goes on. Does nothing when not live.
    void call(int numArgs);

    /// Starts a new generation: handlers taken before no longer call or remove anything.
    static void startGeneration();

private:
    ScriptHandler(int handlerId, lua_State* mainState, unsigned handlerGeneration)
        : id(handlerId), luaState(mainState), generation(handlerGeneration) {}

    int id;
    lua_State* luaState;
    unsigned generation;
};

}  // namespace engine::lua
