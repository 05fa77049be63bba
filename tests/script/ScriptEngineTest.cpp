// The script engine: chunks, search paths, handlers and how escaped errors are reported.
#include "engine/script/ScriptEngine.h"

#include "script/ScriptTestSupport.h"
#include "support/TempDir.h"

using zeltest::ScriptTest;
using zeltest::TempDir;

// A handler that raises is reported with a traceback and counted; the next call still works.
TEST_F(ScriptTest, HandlerErrorIsReportedAndTheCallerGoesOn) {
    ASSERT_EQ(engine().executeString("function explode(x) error('boom ' .. x) end\n"
                                     "function add(a, b) return a + b end"),
              0);
    int top = lua_gettop(L());
    lua_getglobal(L(), "explode");
    int bad = engine().toHandler(L(), -1);
    lua_getglobal(L(), "add");
    int good = engine().toHandler(L(), -1);
    lua_pop(L(), 2);

    lua_pushstring(L(), "now");
    EXPECT_EQ(engine().executeFunctionByHandler(bad, 1), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("[LUA ERROR] [string \"function explode(x)", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("boom now"), std::string::npos);
    EXPECT_NE(errors[0].find("stack traceback:"), std::string::npos);
    EXPECT_NE(errors[0].find("[C]: in function 'error'"), std::string::npos) << errors[0];
    EXPECT_EQ(engine().getErrorCount(), 1);

    lua_pushinteger(L(), 40);
    lua_pushinteger(L(), 2);
    EXPECT_EQ(engine().executeFunctionByHandler(good, 2), 42);
    EXPECT_EQ(engine().getErrorCount(), 1);
    EXPECT_EQ(lua_gettop(L()), top);
}

// An error that recurs frame after frame is reported once with its traceback, then as a
// count when a frame passes without it or at the end; every occurrence is still counted.
TEST_F(ScriptTest, RepeatedErrorIsReportedOnceThenCounted) {
    ASSERT_EQ(engine().executeString("function tick() error('tick failed') end\n"
                                     "function other() error('other failed') end"),
              0);
    auto call = [](const char* name) {
        lua_getglobal(L(), name);
        engine().protectedCall(0, 0);
    };
    for (int frame = 0; frame < 3; ++frame) {
        call("tick");
        engine().endFrame();
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("stack traceback:"), std::string::npos);
    call("other");
    engine().endFrame();  // tick stopped in this frame
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[1].find("other failed"), std::string::npos);
    EXPECT_EQ(errors[2].rfind("[LUA ERROR] repeated 2 times: [string", 0), 0u) << errors[2];
    EXPECT_NE(errors[2].find("tick failed"), std::string::npos);
    EXPECT_EQ(errors[2].find('\n'), std::string::npos) << "only the first line";
    call("other");
    engine().reportRepeats();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[3].rfind("[LUA ERROR] repeated 1 times: ", 0), 0u) << errors[3];
    engine().reportRepeats();
    EXPECT_EQ(errors.size(), 4u) << "nothing left to report";
    EXPECT_EQ(engine().getErrorCount(), 5);
}

// The error that escaped in every frame longest is known with its frames and their time;
// a frame without it ends its run, and frames of different lengths add up their own time.
TEST_F(ScriptTest, LongestRunOfAnErrorInEveryFrame) {
    ASSERT_EQ(engine().executeString("function tick() error('tick failed') end\n"
                                     "function other() error('other failed') end"),
              0);
    auto frame = [](std::initializer_list<const char*> failing, double seconds) {
        for (const char* name : failing) {
            lua_getglobal(L(), name);
            engine().protectedCall(0, 0);
        }
        engine().endFrame(seconds);
    };
    EXPECT_EQ(engine().longestRepeatedError().frames, 0);
    frame({"tick"}, 0.5);
    frame({"tick", "other"}, 0.25);
    frame({"tick", "other"}, 0.25);
    engine::ScriptEngine::RepeatedError longest = engine().longestRepeatedError();
    EXPECT_EQ(longest.text,
              "[string \"function tick() error('tick failed') end...\"]:1: tick failed");
    EXPECT_EQ(longest.frames, 3);
    EXPECT_DOUBLE_EQ(longest.seconds, 1.0);

    frame({"other"}, 0.25);  // tick's run ends
    longest = engine().longestRepeatedError();
    EXPECT_NE(longest.text.find("other failed"), std::string::npos) << longest.text;
    EXPECT_EQ(longest.frames, 3);
    EXPECT_DOUBLE_EQ(longest.seconds, 0.75);

    frame({"tick"}, 0.25);  // tick starts again from one frame
    frame({}, 0.25);
    EXPECT_EQ(engine().longestRepeatedError().frames, 0);
    EXPECT_EQ(engine().longestRepeatedError().text, "");
}

// Errors that are not strings still produce a readable report.
TEST_F(ScriptTest, NonStringErrorsAreDescribed) {
    EXPECT_NE(engine().executeString("error({})"), 0);
    EXPECT_NE(engine().executeString("error(setmetatable({}, {__tostring = function() "
                                     "return 'custom' end}))"),
              0);
    EXPECT_NE(engine().executeString("this is not lua"), 0);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("(error object is a table value)"), std::string::npos);
    EXPECT_NE(errors[1].find("custom"), std::string::npos);
    EXPECT_NE(errors[2].find("'=' expected"), std::string::npos) << errors[2];
    EXPECT_EQ(engine().getErrorCount(), 3);
}

// Handler ids are positive, never reused, and dead after removal; non-functions get 0.
TEST_F(ScriptTest, HandlerReferencesLifecycle) {
    lua_pushnumber(L(), 1);
    EXPECT_EQ(engine().toHandler(L(), -1), 0);
    lua_pop(L(), 1);
    ASSERT_EQ(engine().executeString("function yes() return true end"), 0);
    lua_getglobal(L(), "yes");
    int first = engine().toHandler(L(), -1);
    engine().removeHandler(first);
    int second = engine().toHandler(L(), -1);
    lua_pop(L(), 1);
    EXPECT_GE(first, 1);
    EXPECT_NE(first, second);
    EXPECT_FALSE(engine().pushHandler(first));
    int top = lua_gettop(L());
    lua_pushstring(L(), "dropped");
    EXPECT_EQ(engine().executeFunctionByHandler(first, 1), 0);  // unknown: args popped
    EXPECT_EQ(lua_gettop(L()), top);
    EXPECT_EQ(engine().executeFunctionByHandler(second, 0), 1);
    EXPECT_TRUE(errors.empty());
}

// addSearchPath puts dir/?.lua and dir/?/init.lua first on package.path.
TEST_F(ScriptTest, SearchPathFindsModules) {
    TempDir dir;
    dir.write("src/found.lua", "return 'file module'");
    dir.write("src/pkg/init.lua", "return 'package module'");
    engine().addSearchPath(dir / "src");
    const std::string expected = dir / "src/?.lua;" + dir / "src/?/init.lua;";
    EXPECT_EQ(eval("package.path").rfind(expected, 0), 0u) << eval("package.path");
    EXPECT_EQ(eval("require('found')"), "file module");
    EXPECT_EQ(eval("require('pkg')"), "package module");
}

// reset() gives a fresh state: globals, handlers, key, sign and the count are gone.
// The first escaped error is kept beside the last: a launch's first error is what a watched
// run shows, however many follow in the same frame.
TEST_F(ScriptTest, FirstAndLastErrorsAreKept) {
    EXPECT_TRUE(engine().firstError().empty());
    engine().executeString("error('first one')");
    engine().executeString("error('second one')");
    engine().executeString("error('first one')");  // a repeat is counted, and is the last
    EXPECT_NE(engine().firstError().find("first one"), std::string::npos);
    EXPECT_NE(engine().lastError().find("first one"), std::string::npos);
    engine().executeString("error('third one')");
    EXPECT_NE(engine().firstError().find("first one"), std::string::npos);
    EXPECT_NE(engine().lastError().find("third one"), std::string::npos);
}

TEST_F(ScriptTest, ResetStartsFresh) {
    ASSERT_EQ(engine().executeString("leftover = 1"), 0);
    engine().setXXTEAKeyAndSign("k", 1, "s", 1);
    engine().executeString("error('x')");
    engine().reset();
    EXPECT_EQ(eval("leftover"), "nil");
    EXPECT_EQ(engine().getErrorCount(), 0);
    EXPECT_TRUE(engine().firstError().empty());
    EXPECT_TRUE(engine().getXXTEAKey().empty());
    EXPECT_TRUE(engine().getXXTEASign().empty());
    EXPECT_EQ(eval("type(tolua)"), "table");
}
