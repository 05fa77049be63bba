// Runs each module's Lua test script: the script returns a table of named test functions,
// and every name becomes its own test case, run in a fresh Lua state.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "LuaTestState.h"

namespace zeltest {
namespace {

// Turns Lua scripts into test cases at run time. registerScript() runs a script once to collect
// the names of its functions and registers a case for each; ScriptCase later loads the script
// again in a state of its own and calls that one function. Top-level script code therefore runs
// during registration and again before each test. A script that cannot be loaded becomes a single
// failing case named Load, so the problem shows up in the results. Registration has to finish
// before RUN_ALL_TESTS() starts.
const char* const kScripts[][2] = {
    {"Pack", "pack_test.lua"},
    {"Lsqlite3", "lsqlite3_test.lua"},
    {"Protobuf", "pbc_test.lua"},
    {"PackCompat", "pack_compat_test.lua"},
    {"Lsqlite3Compat", "lsqlite3_compat_test.lua"},
    {"ProtobufCompat", "pbc_compat_test.lua"},
};

// Leaves the script's table of tests on the stack; empty on success.
std::string loadScript(LuaTestState& lua, const std::string& file) {
    lua_State* L = lua.get();
    std::string path = sourceDir() + "/" + file;
    if (luaL_loadfile(L, path.c_str()) != 0) {
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }
    std::string error = lua.call(1);
    // Only a successful call leaves a result to check and pop; after an error call() has already
    // cleaned the stack.
    if (error.empty() && !lua_istable(L, -1)) {
        lua_pop(L, 1);
        error = file + " did not return a table of tests";
    }
    return error;
}

class ScriptCase : public testing::Test {
public:
    ScriptCase(std::string scriptFile, std::string testName)
        : file(std::move(scriptFile)), name(std::move(testName)) {}

    void TestBody() override {
        LuaTestState lua;
        std::string error = loadScript(lua, file);
        ASSERT_EQ(error, "");
        lua_getfield(lua.get(), -1, name.c_str());
        EXPECT_EQ(lua.call(0), "");
    }

private:
    std::string file;
    std::string name;
};

class BrokenScript : public testing::Test {
public:
    explicit BrokenScript(std::string message) : error(std::move(message)) {}
    void TestBody() override { FAIL() << error; }

private:
    std::string error;
};

void registerScript(const std::string& suite, const std::string& file) {
    LuaTestState lua;
    std::string error = loadScript(lua, file);
    if (!error.empty()) {
        testing::RegisterTest(suite.c_str(), "Load", nullptr, nullptr, __FILE__, __LINE__,
                              [error]() -> testing::Test* { return new BrokenScript(error); });
        return;
    }
    std::vector<std::string> names;
    lua_State* L = lua.get();
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // The key's type is tested before lua_tostring() touches it: that function converts a
        // number key in place, which would confuse the next lua_next() call.
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1))
            names.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    // Lua walks a table in no fixed order, so sorting keeps the order of the cases the same
    // between runs.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // The factory is called during RUN_ALL_TESTS(), when these locals are gone, so it holds
        // copies of both strings.
        testing::RegisterTest(
            suite.c_str(), name.c_str(), nullptr, nullptr, file.c_str(), 1,
            [file, name]() -> testing::Test* { return new ScriptCase(file, name); });
    }
}

}  // namespace
}  // namespace zeltest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (const auto& script : zeltest::kScripts)
        zeltest::registerScript(script[0], script[1]);
    return RUN_ALL_TESTS();
}
