#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "engine/zip/Xxtea.h"

namespace zeltest {

/// The script key and sign the script tests seal with.
inline const std::string kScriptKey = "Kk3xXj8LpQ2wRt7Z";
inline const std::string kScriptSign = engine::Md5::hex("ZelTestSignature");

/// `bytes` sealed as the packer seals them: the sign, then the bytes XXTEA-encrypted with
/// the key.
inline std::vector<unsigned char> sealScript(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> out(kScriptSign.begin(), kScriptSign.end());
    std::vector<unsigned char> cipher =
        engine::Xxtea::encrypt(bytes.data(), bytes.size(), kScriptKey.data(), kScriptKey.size());
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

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
