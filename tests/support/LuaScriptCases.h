#pragma once

// Turns Lua test scripts into GoogleTest cases: each script returns a table of named test
// functions, and each function becomes its own case run inside a fixture's script engine.
// A script that does not load becomes one failing case, so nothing is silently skipped.

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/ScriptEngine.h"

namespace zeltest {

/// One test script: the suite its cases go to and its file in the script directory.
struct LuaScript {
    const char* suite;
    const char* file;
};

/// Runs test `name` of `path` in a `Fixture` (which provides a static L() with the script
/// engine's state and errors, the texts the engine reported).
template <typename Fixture>
class LuaScriptCase : public Fixture {
public:
    LuaScriptCase(std::string scriptPath, std::string testName)
        : path(std::move(scriptPath)), name(std::move(testName)) {}

    void TestBody() override {
        engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
        lua_State* L = Fixture::L();
        ASSERT_EQ(luaL_loadfile(L, path.c_str()), 0) << lua_tostring(L, -1);
        ASSERT_EQ(script.protectedCall(0, 1), 0) << this->errors.back();
        ASSERT_TRUE(lua_istable(L, -1)) << path << " did not return a table of tests";
        lua_getfield(L, -1, name.c_str());
        lua_remove(L, -2);
        if (script.protectedCall(0, 0) != 0) {
            FAIL() << this->errors.back();
        }
    }

private:
    std::string path;
    std::string name;
};

/// The case standing for a script that did not load.
class BrokenLuaScript : public ::testing::Test {
public:
    explicit BrokenLuaScript(std::string message) : error(std::move(message)) {}
    void TestBody() override { FAIL() << error; }

private:
    std::string error;
};

/// The sorted names of the tests of `file` in `dir`, read in a bare state (the scripts only
/// define functions; `dir` is on the module path); empty with `error` set when it fails.
inline std::vector<std::string> luaTestNames(const std::string& dir, const std::string& file,
                                             std::string* error) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string setPath = "package.path = '" + dir + "/?.lua;' .. package.path";
    luaL_dostring(L, setPath.c_str());
    const std::string path = dir + "/" + file;
    if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        *error = lua_tostring(L, -1);
    } else if (!lua_istable(L, -1)) {
        *error = file + " did not return a table of tests";
    }
    std::vector<std::string> names;
    if (error->empty()) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
                names.emplace_back(lua_tostring(L, -2));
            }
            lua_pop(L, 1);
        }
    }
    lua_close(L);
    std::sort(names.begin(), names.end());
    return names;
}

/// Registers a case per test of each script in `dir`, run in a `Fixture`.
template <typename Fixture>
void registerLuaScripts(const std::string& dir, const std::vector<LuaScript>& scripts) {
    for (const LuaScript& script : scripts) {
        const std::string file = script.file;
        std::string error;
        const std::vector<std::string> names = luaTestNames(dir, file, &error);
        if (!error.empty()) {
            ::testing::RegisterTest(
                script.suite, "Load", nullptr, nullptr, __FILE__, __LINE__,
                [error]() -> ::testing::Test* { return new BrokenLuaScript(error); });
            continue;
        }
        const std::string path = dir + "/" + file;
        for (const std::string& name : names) {
            ::testing::RegisterTest(script.suite, name.c_str(), nullptr, nullptr, file.c_str(), 1,
                                    [path, name]() -> ::testing::Test* {
                                        return new LuaScriptCase<Fixture>(path, name);
                                    });
        }
    }
}

}  // namespace zeltest
