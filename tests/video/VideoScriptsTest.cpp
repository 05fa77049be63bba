// Runs the video view binding's Lua test scripts in the real script engine, registered as
// the launch does (the UI module, then the engine bindings), against the recording doubles.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>
#include <vector>

#include "engine/lua/EngineBindings.h"
#include "engine/lua/UiBindings.h"
#include "engine/script/ScriptEngine.h"
#include "support/LuaScriptCases.h"
#include "video/VideoTestSupport.h"
#include "video/lua/lua_VideoView.h"

namespace {

// java.calls([method]) -> the helper double's calls (without its class name) that start
// with `method`; java.clear(); java.answer(key, value) for "ZelVideoViewHelper.<key>"
// (number, boolean or string); java.video(index, event, argument) and java.chat(index, a, b)
// send events the way the Java side does; drain_pool() ends the frame's autoreleases.
int javaCalls(lua_State* L) {
    const std::vector<std::string> calls = zeltest::helperCalls(luaL_optstring(L, 1, ""));
    lua_createtable(L, static_cast<int>(calls.size()), 0);
    for (size_t i = 0; i < calls.size(); ++i) {
        lua_pushlstring(L, calls[i].data(), calls[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

int javaClear(lua_State*) {
    zeltest::clearRecorder();
    return 0;
}

int javaAnswer(lua_State* L) {
    const std::string key = std::string("ZelVideoViewHelper.") + luaL_checkstring(L, 1);
    switch (lua_type(L, 2)) {
        case LUA_TNUMBER:
            zeltest::setAnswer(key, static_cast<int>(lua_tointeger(L, 2)));
            break;
        case LUA_TBOOLEAN:
            zeltest::setAnswerBool(key, lua_toboolean(L, 2) != 0);
            break;
        default:
            zeltest::setAnswer(key, std::string(luaL_checkstring(L, 2)));
    }
    return 0;
}

int javaVideo(lua_State* L) {
    zeltest::javaVideoEvent(static_cast<int>(luaL_checkinteger(L, 1)),
                            static_cast<int>(luaL_checkinteger(L, 2)),
                            static_cast<int>(luaL_checkinteger(L, 3)));
    return 0;
}

int javaChat(lua_State* L) {
    zeltest::javaChatEvent(static_cast<int>(luaL_checkinteger(L, 1)), luaL_checkstring(L, 2),
                           luaL_checkstring(L, 3));
    return 0;
}

int drainPool(lua_State*) {
    zeltest::drainPool();
    return 0;
}

class VideoLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        zeltest::startWithNatives(zeltest::doublesJar());
        zeltest::clearRecorder();
        engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
        script.reset();
        script.setErrorSink([this](const std::string& text) { errors.push_back(text); });
        registerEngineUi(L());
        registerVideoView(L());
        registerEngineBindings(L());
        lua_settop(L(), 0);
        const luaL_Reg java[] = {{"calls", javaCalls}, {"clear", javaClear}, {"answer", javaAnswer},
                                 {"video", javaVideo}, {"chat", javaChat},   {nullptr, nullptr}};
        luaL_register(L(), "java", java);
        lua_pop(L(), 1);
        lua_register(L(), "drain_pool", drainPool);
        const std::string lib = std::string(ZEL_TEST_SUPPORT_DIR) + "/testlib.lua";
        ASSERT_EQ(luaL_dofile(L(), lib.c_str()), 0) << lua_tostring(L(), -1);
        lua_setglobal(L(), "T");
    }
    void TearDown() override {
        zeltest::drainPool();
        engine::ScriptEngine& script = engine::ScriptEngine::getInstance();
        script.setErrorSink(nullptr);
        script.reset();
        zeltest::clearRecorder();
    }

    static lua_State* L() { return engine::ScriptEngine::getInstance().getLuaState(); }

    std::vector<std::string> errors;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zeltest::registerLuaScripts<VideoLuaTest>(ZEL_VIDEO_TEST_DIR,
                                              {{"VideoViewLua", "video_view_test.lua"}});
    return RUN_ALL_TESTS();
}
