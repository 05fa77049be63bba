// A Lua state that a fuzz target keeps across its inputs, and the call of its script's
// `fuzz_one` for each input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "support/PbcLeakRoot.h"
#include "support/QuietProtobuf.h"

/// Lua text defining the global `byte_reader(bytes)`, for a script to put before its own: it
/// returns byte() (the next byte, 0 past the end), take(n) (the next n bytes as a string) and
/// peek(n) (the next n bytes, left to be drawn). A fuzz script draws its choices with them.
#define ZEL_FUZZ_BYTE_READER_LUA                                        \
    "function byte_reader(bytes)\n"                                     \
    "  local pos = 0\n"                                                 \
    "  local function byte()\n"                                         \
    "    pos = pos + 1\n"                                               \
    "    return bytes:byte(pos) or 0\n"                                 \
    "  end\n"                                                           \
    "  local function peek(n) return bytes:sub(pos + 1, pos + n) end\n" \
    "  local function take(n)\n"                                        \
    "    local s = peek(n)\n"                                           \
    "    pos = pos + n\n"                                               \
    "    return s\n"                                                    \
    "  end\n"                                                           \
    "  return byte, take, peek\n"                                       \
    "end\n"

namespace zeltest {

/// How a kept state is made.
struct KeptLuaSetup {
    /// Opens the module under test in the new state.
    lua_CFunction open;
    /// Run once; defines the global `fuzz_one`. Null: nothing runs.
    const char* script = nullptr;
    /// Handed to the script as `...`. Null: nothing is.
    const char* argument = nullptr;
    /// The protocol-buffer module: its log lines are dropped and its state, which lives in Lua's
    /// memory, is shown to the leak checker.
    bool protobuf = false;
};

/// A new state made as `setup` says, closed at exit; aborts when its script fails. Call once
/// per process (from a function-local static), before the first input when it holds anything
/// the leak checker must not take for an input's leak.
inline lua_State* keepLuaState(const KeptLuaSetup& setup) {
    static lua_State* kept = nullptr;
    static bool protobuf = false;
    if (setup.protobuf) {
        QuietProtobuf();
    }
    kept = luaL_newstate();
    protobuf = setup.protobuf;
    luaL_openlibs(kept);
    setup.open(kept);
    lua_settop(kept, 0);
    if (setup.script != nullptr) {
        if (luaL_loadstring(kept, setup.script) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(kept, -1));
            std::abort();
        }
        if (setup.argument != nullptr) {
            lua_pushstring(kept, setup.argument);
        }
        if (lua_pcall(kept, setup.argument != nullptr ? 1 : 0, 0, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(kept, -1));
            std::abort();
        }
    }
    if (protobuf) {
        showPbcState(kept);
    }
    std::atexit([] {
        if (protobuf) {
            hidePbcState(kept);
        }
        lua_close(kept);
    });
    return kept;
}

/// Calls the global `fuzz_one` with `arguments`; a Lua error from it is a finding: its
/// message is printed and the process aborts.
inline void callFuzzOne(lua_State* L, std::initializer_list<std::string_view> arguments) {
    lua_getfield(L, LUA_GLOBALSINDEX, "fuzz_one");
    for (const std::string_view argument : arguments) {
        lua_pushlstring(L, argument.data(), argument.size());
    }
    if (lua_pcall(L, static_cast<int>(arguments.size()), 0, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    lua_settop(L, 0);
}

}  // namespace zeltest
