#pragma once

#include "net/ScriptHandlerCaller.h"

namespace zelframe {

/// Calls the network engine's script handlers through the engine's script engine: handler ids
/// are ScriptEngine handlers, errors in them are reported there and the frame goes on.
class LuaHandlerCaller : public ScriptHandlerCaller {
public:
    /// The process's caller; it keeps no state of its own.
    static LuaHandlerCaller& getInstance();

    void call(int handler) override;
    void call(int handler, int a) override;
    void call(int handler, int a, int b) override;
    /// Passes the bytes as a Lua string (embedded zero bytes kept), then n.
    void call(int handler, const char* bytes, int len, int n) override;
    /// Forgets the handler in the script engine.
    void release(int handler) override;
};

}  // namespace zelframe
