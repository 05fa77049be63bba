#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/FileSearch.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "engine/zip/Xxtea.h"
#include "support/TempDir.h"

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

/// Text `bytes` sealed as sealScript seals them, as text.
inline std::string sealScript(const std::string& bytes) {
    const std::vector<unsigned char> sealed =
        sealScript(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    return std::string(sealed.begin(), sealed.end());
}

/// LuaJIT bytecode of a chunk, as pack-scripts --bytecode stores it; empty when `source`
/// does not compile.
inline std::vector<unsigned char> bytecodeOf(const std::string& source) {
    lua_State* state = luaL_newstate();
    std::vector<unsigned char> out;
    if (luaL_loadbuffer(state, source.data(), source.size(), "@chunk") == 0) {
        lua_dump(
            state,
            [](lua_State*, const void* data, size_t size, void* bytes) {
                auto* to = static_cast<std::vector<unsigned char>*>(bytes);
                to->insert(to->end(), static_cast<const unsigned char*>(data),
                           static_cast<const unsigned char*>(data) + size);
                return 0;
            },
            &out);
    }
    lua_close(state);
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

    /// Gives the engine `key` and `sign` to open sealed scripts with (the tests' own by
    /// default).
    static void useScriptKey(const std::string& key = kScriptKey,
                             const std::string& sign = kScriptSign) {
        engine().setXXTEAKeyAndSign(key.data(), static_cast<int>(key.size()), sign.data(),
                                    static_cast<int>(sign.size()));
    }

    /// Runs a chunk and hands back what it returns: a string or number as its text, a
    /// boolean as "true" or "false", anything else as "(nil)".
    static std::string runChunk(const std::string& chunk) {
        const std::string code = "__result = (function() " + chunk + " end)()";
        EXPECT_EQ(engine().executeString(code), 0) << code;
        lua_getglobal(L(), "__result");
        std::string out = "(nil)";
        if (lua_isboolean(L(), -1)) {
            out = lua_toboolean(L(), -1) ? "true" : "false";
        } else if (lua_isstring(L(), -1)) {
            size_t size = 0;
            const char* data = lua_tolstring(L(), -1, &size);
            out = std::string(data, size);
        }
        lua_pop(L(), 1);
        return out;
    }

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

/// A ScriptTest whose file search looks in a fresh folder, `dir`, only.
class ScriptFolderTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        engine::FileSearch::getInstance().reset();
        engine::FileSearch::getInstance().setSearchPaths({dir.str()});
    }
    void TearDown() override {
        engine::FileSearch::getInstance().reset();
        ScriptTest::TearDown();
    }
    TempDir dir;
};

}  // namespace zeltest
