#pragma once

namespace zelframe {

/// Calls script functions by their handler reference for the network engine, which stays free
/// of any script runtime. Called on the main thread only; results are discarded.
class ScriptHandlerCaller {
public:
    virtual ~ScriptHandlerCaller() = default;

    /// Calls `handler` with no arguments.
    virtual void call(int handler) = 0;
    /// Calls `handler` with one integer.
    virtual void call(int handler, int a) = 0;
    /// Calls `handler` with two integers.
    virtual void call(int handler, int a, int b) = 0;
    /// Calls `handler` with `len` bytes as a string, then the integer `n`.
    virtual void call(int handler, const char* bytes, int len, int n) = 0;
    /// Gives the handler reference back; it is never called again.
    virtual void release(int handler) = 0;
};

}  // namespace zelframe
