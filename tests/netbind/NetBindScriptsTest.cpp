// Runs the NetEngine binding's Lua test scripts inside the real script engine: each script
// returns a table of named test functions, each its own test case.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <string>
#include <vector>

#include "NetBindFixture.h"
#include "engine/script/ScriptEngine.h"
#include "net/net_engine.h"

namespace netbind_test {
namespace {

// main turns each row, a suite name and a script file, into gtest cases before any test runs.
// registerScript executes the file once in a throwaway Lua state just to learn the function names,
// then registers a ScriptCase per name, or a single BrokenScript if that load fails. At run time
// ScriptCase executes the file again in the engine's state and calls the one function it was
// registered for, so script locals start fresh in each case.
const char* const kScripts[][2] = {
    {"Tools", "tools_test.lua"},
    {"Utf8ToGb2312", "utf8_to_gb2312_test.lua"},
    {"Gb2312ToUtf8", "gb2312_to_utf8_test.lua"},
    {"UnicodeToGb2312", "unicode_to_gb2312_test.lua"},
    {"CNetEngine", "cnetengine_test.lua"},
    {"CNetEngineServer", "cnetengine_server_test.lua"},
};

class ScriptCase : public NetBindTest {
public:
    ScriptCase(std::string file, std::string name)
        : file_(std::move(file)), name_(std::move(name)) {}

    void TestBody() override {
        engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
        const std::string path = scriptDir() + "/" + file_;
        ASSERT_EQ(luaL_loadfile(L(), path.c_str()), 0) << lua_tostring(L(), -1);
        ASSERT_EQ(script.protectedCall(0, 1), 0) << errors_.back();
        ASSERT_TRUE(lua_istable(L(), -1)) << file_ << " did not return a table of tests";
        lua_getfield(L(), -1, name_.c_str());
        // Drops the table from under the function, so protectedCall finds the function alone on
        // top with no arguments.
        lua_remove(L(), -2);
        if (script.protectedCall(0, 0) != 0) {
            FAIL() << errors_.back();
        }
    }

private:
    std::string file_;
    std::string name_;
};

// Makes a load error show up as a failing "Load" case; without it the suite would just have no
// tests. It derives from the plain gtest class, so no script engine is set up for it.
class BrokenScript : public ::testing::Test {
public:
    explicit BrokenScript(std::string error) : error_(std::move(error)) {}
    void TestBody() override { FAIL() << error_; }

private:
    std::string error_;
};

// The names of a script's tests, read in a bare state (the scripts only define functions).
void registerScript(const std::string& suite, const std::string& file) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string setPath = "package.path = '" + scriptDir() + "/?.lua;' .. package.path";
    luaL_dostring(L, setPath.c_str());
    const std::string path = scriptDir() + "/" + file;
    std::string error;
    if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        // Copied into a std::string because lua_close frees the Lua string.
        error = lua_tostring(L, -1);
    } else if (!lua_istable(L, -1)) {
        error = file + " did not return a table of tests";
    }
    std::vector<std::string> names;
    if (error.empty()) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            // The key's type is tested before lua_tostring, which would turn a numeric key into a
            // string in place and confuse the next lua_next.
            if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
                names.emplace_back(lua_tostring(L, -2));
            }
            lua_pop(L, 1);
        }
    }
    lua_close(L);
    if (!error.empty()) {
        ::testing::RegisterTest(suite.c_str(), "Load", nullptr, nullptr, __FILE__, __LINE__,
                                [error]() -> ::testing::Test* { return new BrokenScript(error); });
        return;
    }
    // lua_next gives no fixed order; sorting keeps the registration order the same from run to
    // run.
    std::sort(names.begin(), names.end());
    // The factories run later, inside RUN_ALL_TESTS, so they capture file and name by value.
    for (const std::string& name : names) {
        ::testing::RegisterTest(
            suite.c_str(), name.c_str(), nullptr, nullptr, file.c_str(), 1,
            [file, name]() -> ::testing::Test* { return new ScriptCase(file, name); });
    }
}

}  // namespace
}  // namespace netbind_test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (const auto& script : netbind_test::kScripts) {
        netbind_test::registerScript(script[0], script[1]);
    }
    const int status = RUN_ALL_TESTS();
    // The shared engine lives for the process; its worker ends before the process does.
    if (zelframe::CNetEngine* net = zelframe::CNetEngine::create()) {
        net->UnInit();
    }
    return status;
}
