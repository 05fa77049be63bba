#pragma once

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/MainLoop.h"
#include "engine/script/ScriptEngine.h"
#include "sdk/SdkManager.h"
#include "sdk/lua/lua_SdkManager.h"

using zelframe::ScriptHandlerType;
using zelframe::SdkManager;

namespace zeltest {

/// Checks results posted as "thread:n" from `threads` threads: each thread's n count up
/// from 0 in the order they arrived.
inline void expectEachThreadInOrder(const std::vector<std::string>& texts, int threads) {
    std::map<int, int> next;
    for (const std::string& text : texts) {
        std::istringstream in(text);
        int thread = 0;
        int n = 0;
        char colon = 0;
        in >> thread >> colon >> n;
        EXPECT_EQ(n, next[thread]) << "thread " << thread << " out of order";
        next[thread] = n + 1;
    }
    EXPECT_EQ(next.size(), static_cast<size_t>(threads));
}

/// A fresh script engine with the SdkManager binding, script errors collected. It does not
/// touch the dispatcher itself, so a test can make the first use wherever it likes.
class SdkLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        script().reset();
        script().setErrorSink([this](const std::string& text) { errors.push_back(text); });
        luaopen_SdkManager_luabinding(L());
        lua_settop(L(), 0);
        ASSERT_EQ(
            script().executeString("function sdk() return SdkManager:getInstance() end got = {}"),
            0);
    }
    void TearDown() override {
        for (int type = 1; type <= 3; ++type) {
            SdkManager::getInstance()->unregisterScriptHandler(
                static_cast<ScriptHandlerType>(type));
        }
        engine::MainLoop::getInstance().getScheduler().runFunctionsInMainThread();
        script().setErrorSink(nullptr);
        script().reset();
    }

    static engine::ScriptEngine& script() { return engine::ScriptEngine::getInstance(); }
    static lua_State* L() { return script().getLuaState(); }

    /// One value as text: nil, true/false, numbers as %.14g, strings in single quotes.
    static std::string render(lua_State* L, int index) {
        switch (lua_type(L, index)) {
            case LUA_TNIL:
                return "nil";
            case LUA_TBOOLEAN:
                return lua_toboolean(L, index) ? "true" : "false";
            case LUA_TNUMBER: {
                char text[32];
                std::snprintf(text, sizeof text, "%.14g", lua_tonumber(L, index));
                return text;
            }
            case LUA_TSTRING: {
                size_t length = 0;
                const char* chars = lua_tolstring(L, index, &length);
                return "'" + std::string(chars, length) + "'";
            }
            default:
                return lua_typename(L, lua_type(L, index));
        }
    }

    /// Runs a chunk and returns what it returned, rendered; "error: <text>" when it raised.
    static std::vector<std::string> run(const std::string& code) {
        lua_settop(L(), 0);
        if (luaL_loadstring(L(), code.c_str()) != 0) {
            return {"syntax: " + std::string(lua_tostring(L(), -1))};
        }
        if (lua_pcall(L(), 0, LUA_MULTRET, 0) != 0) {
            std::string text = "error: " + std::string(lua_tostring(L(), -1));
            lua_settop(L(), 0);
            return {text};
        }
        std::vector<std::string> values;
        for (int i = 1; i <= lua_gettop(L()); ++i) {
            values.push_back(render(L(), i));
        }
        lua_settop(L(), 0);
        return values;
    }

    /// Registers a Lua handler for `type` that appends each text it gets to the global `got`
    /// (prefixed with `tag`, so a replaced handler can be told apart).
    static void registerRecorder(int type, const std::string& tag) {
        const std::string code = "sdk():registerScriptHandler(function(text) got[#got + 1] = '" +
                                 tag + "' .. text end, " + std::to_string(type) + ")";
        ASSERT_EQ(script().executeString(code), 0);
    }

    /// The texts the recording handlers got so far.
    static std::vector<std::string> got() {
        std::vector<std::string> texts;
        lua_getglobal(L(), "got");
        for (int i = 1;; ++i) {
            lua_rawgeti(L(), -1, i);
            if (lua_isnil(L(), -1)) {
                lua_pop(L(), 1);
                break;
            }
            size_t length = 0;
            const char* chars = lua_tolstring(L(), -1, &length);
            texts.emplace_back(chars, length);
            lua_pop(L(), 1);
        }
        lua_pop(L(), 1);
        return texts;
    }

    /// One frame of the main loop (runs the queued results).
    static void frame() { engine::MainLoop::getInstance().mainLoop(); }

    std::vector<std::string> errors;
};

}  // namespace zeltest
