#pragma once

#include <string>

extern "C" {
#include <lua.h>
}

namespace zeltest {

/// A LuaJIT state with the standard libraries and the modules entered as the launch enters
/// them, plus the globals TEST_SOURCE_DIR, TEST_BINARY_DIR and TEST_TMP (a fresh directory).
class LuaTestState {
public:
    LuaTestState();
    ~LuaTestState();
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    /// The Lua state.
    lua_State* get() const { return state; }
    /// Calls the function on top of the stack with no arguments and `results` results;
    /// empty on success, else the error with a traceback (the function is popped either way).
    std::string call(int results);
    /// Runs a chunk of Lua; empty on success, else the error with a traceback.
    std::string run(const std::string& code);

private:
    lua_State* state;
    std::string tmp;
};

/// Where the test scripts live.
std::string sourceDir();
/// Where the test's descriptor sets were generated.
std::string binaryDir();

}  // namespace zeltest
