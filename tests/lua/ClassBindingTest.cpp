// The class helper: every error a registered function raises names it as it was registered.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <gtest/gtest.h>
#include <tolua++.h>

#include <string>

#include "engine/lua/ArgCheck.h"
#include "engine/lua/ClassBinding.h"
#include "engine/lua/EngineStyle.h"

namespace zeltest {
namespace {

using namespace engine::lua;

constexpr const char* kTable = "T";
constexpr EngineClass kThing{"Thing", "demo.Thing", "lua_demo_"};

// T:<name>(text): one C function, registered under several names.
int takesText(lua_State* L) {
    ArgCheck check(L);
    if (!check.classTable(kTable).string().done()) {
        return check.raise();
    }
    lua_pushstring(L, functionName(L));
    return 1;
}

// demo.Thing:<name>() in the engine's style: create's count text, or new's with `constructor`.
template <bool constructor>
int noArguments(lua_State* L) {
    if (!EngineCall(L).classCall(0, constructor)) {
        return 0;
    }
    lua_pushboolean(L, 1);
    return 1;
}

// demo.Thing:take(x): one argument, never of the right kind.
int refusesItsArgument(lua_State* L) {
    EngineCall call(L);
    return call.classCall(1, false) ? call.invalid() : 0;
}

class ClassBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        openClassTable(L, kTable, {{"first", takesText}, {"second", takesText}});
        tolua_usertype(L, kThing.scriptType);
        openModule(L, "demo");
        tolua_cclass(L, kThing.shortName, kThing.scriptType, "", nullptr);
        tolua_beginmodule(L, kThing.shortName);
        setFunctions(L, kThing,
                     {{"create", noArguments<false>},
                      {"new", noArguments<true>},
                      {"take", refusesItsArgument}});
        tolua_endmodule(L);
        closeModule(L, "demo");
        // The class table called as a function runs `first`, under that name.
        lua_getglobal(L, kTable);
        setAlias(L, ".call", "first");
        lua_pop(L, 1);
    }
    void TearDown() override { lua_close(L); }

    // What the one-line chunk `code` returns as text, or the error it raised. (A call in a
    // return statement is a tail call, which leaves no script line to name.)
    std::string run(const char* code) {
        if (luaL_loadbuffer(L, code, std::char_traits<char>::length(code), "=t") != 0 ||
            lua_pcall(L, 0, 1, 0) != 0) {
            return std::string("error: ") + lua_tostring(L, -1);
        }
        const std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return result;
    }

    lua_State* L = nullptr;
};

TEST_F(ClassBindingTest, EachNameOfOneFunctionIsItsOwn) {
    struct Case {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        {"local r = T:first('a') return r", "first"},
        {"local r = T:second('a') return r", "second"},
        {"local r = T('a') return r", "first"},  // the alias keeps the name it stands for
        {"local r = T:second({}) return r",
         "error: t:1: error in function 'second'.\n     argument #1 is 'table'; 'string' "
         "expected.\n"},
        {"local r = T({}) return r",
         "error: t:1: error in function 'first'.\n     argument #1 is 'table'; 'string' "
         "expected.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.result);
    }
}

TEST_F(ClassBindingTest, EngineStyleTextsComeFromTheClassAndTheName) {
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"local r = demo.Thing:create(1) return r",
         "error: t:1: demo.Thing:create has wrong number of arguments: 1, was expecting 0\n "},
        {"local r = demo.Thing:new(1) return r",
         "error: t:1: demo.Thing:new has wrong number of arguments: 1, was expecting 0 \n"},
        {"local r = demo.Thing:take(1) return r",
         "error: t:1: invalid arguments in function 'lua_demo_Thing_take'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.error);
    }
    // A call with '.' leaves out the class table: the binding's own name says where.
    const std::string dotted = run("local r = demo.Thing.create() return r");
    EXPECT_NE(dotted.find("t:1: error in function 'lua_demo_Thing_create'."), std::string::npos)
        << dotted;
    EXPECT_EQ(run("return tostring(demo.Thing:create())"), "true");
}

// A function registered without the helper has no name to give: "?" rather than garbage.
TEST_F(ClassBindingTest, FunctionRegisteredOtherwiseIsNamedQuestionMark) {
    lua_pushcfunction(L, takesText);
    lua_setglobal(L, "bare");
    EXPECT_EQ(run("local r = bare(T, {}) return r"),
              "error: t:1: error in function '?'.\n     argument #1 is 'table'; 'string' "
              "expected.\n");
}

}  // namespace
}  // namespace zeltest
