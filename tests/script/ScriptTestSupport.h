#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/ScriptEngine.h"

namespace zeltest {

/// A fresh script engine whose error reports are collected instead of printed.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine().reset();
        engine().setErrorSink([this](const std::string& text) { errors.push_back(text); });
    }
    void TearDown() override {
        engine().setErrorSink(nullptr);
        engine().reset();
    }
    static engine::ScriptEngine& engine() { return engine::ScriptEngine::getInstance(); }
    static lua_State* L() { return engine().getLuaState(); }

    /// Runs code that must succeed and returns its one result as text (tostring).
    static std::string eval(const std::string& expression) {
        std::string code = "__result = tostring(" + expression + ")";
        EXPECT_EQ(engine().executeString(code), 0) << code;
        lua_getglobal(L(), "__result");
        std::string text = lua_tostring(L(), -1) != nullptr ? lua_tostring(L(), -1) : "";
        lua_pop(L(), 1);
        return text;
    }

    std::vector<std::string> errors;
};

}  // namespace zeltest
