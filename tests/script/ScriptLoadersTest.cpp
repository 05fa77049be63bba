// What load, loadstring, loadfile, dofile and require do with chunks scripts hand them:
// source as LuaJIT loads it, bytecode only when sealed, a Lua error for anything else.
#include <gtest/gtest.h>

#include <string>

#include "script/ScriptTestSupport.h"
#include "support/TempDir.h"

using zeltest::ScriptTest;
using zeltest::sealScript;
using zeltest::TempDir;

namespace {

const char* const kRefused = "bytecode refused: only sealed scripts may hold bytecode";

class ScriptLoaders : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        engine().setPlainBytecodeAllowed(false);  // as a default build, whatever this one says
        useScriptKey();
        run("package.path = '" + dir.str() + "/?.lua'");
        run("DIR = '" + dir.str() + "'");
        // A dumped function, as a script makes one.
        run("DUMP = string.dump(function(a) return (tonumber(a) or 1) + 41 end)");
    }

    void run(const std::string& code) { ASSERT_EQ(engine().executeString(code), 0) << code; }

    // The bytes of a global string.
    std::string global(const char* name) {
        lua_getglobal(L(), name);
        size_t size = 0;
        const char* bytes = lua_tolstring(L(), -1, &size);
        std::string out = bytes != nullptr ? std::string(bytes, size) : "";
        lua_pop(L(), 1);
        return out;
    }

    // Sets a global string to raw bytes.
    void setGlobal(const char* name, const std::string& bytes) {
        lua_pushlstring(L(), bytes.data(), bytes.size());
        lua_setglobal(L(), name);
    }

    TempDir dir;
};

}  // namespace

// Every way in refuses a dumped function from plain bytes with a Lua error of the kind that
// function gives for a bad chunk: nil and the message, or a raised error.
TEST_F(ScriptLoaders, RefuseBytecodeFromPlainBytes) {
    dir.write("dumped.lua", global("DUMP"));
    dir.write("marked.lua", "\xEF\xBB\xBF" + global("DUMP"));
    const std::string file = dir / "dumped.lua";
    struct Case {
        const char* code;  // yields the error text
        std::string message;
    };
    const Case cases[] = {
        {"select(2, load(DUMP))", std::string("load: ") + kRefused},
        {"select(2, loadstring(DUMP))", std::string("loadstring: ") + kRefused},
        {"select(2, load(DUMP, '=level'))", std::string("level: ") + kRefused},
        {"select(2, load(DUMP, 'level', 'bt'))", std::string("[string \"level\"]: ") + kRefused},
        {"select(2, load(DUMP, 'level', 't'))", "attempt to load chunk with wrong mode"},
        {"select(2, load((function() local d = DUMP\n"
         "    return function() local p = d; d = nil; return p end end)()))",
         std::string("(load): ") + kRefused},
        {"select(2, loadfile(DIR .. '/dumped.lua'))", file + ": " + kRefused},
        {"select(2, loadfile(DIR .. '/marked.lua'))", dir / "marked.lua: " + kRefused},
        {"select(2, pcall(dofile, DIR .. '/dumped.lua'))", file + ": " + kRefused},
        {"select(2, pcall(require, 'dumped'))",
         "error loading module 'dumped' from file '" + file + "':\n\t" + file + ": " + kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(eval(c.code), c.message);
    }
    EXPECT_EQ(eval("package.loaded['dumped']"), "nil");
    EXPECT_EQ(engine().executeString(global("DUMP")), LUA_ERRSYNTAX);
    EXPECT_TRUE(errors.size() == 1 && errors[0].find(kRefused) != std::string::npos);
}

// Dumped functions with bytes changed, which crashed the process through loadstring (about
// one in 300 three-byte changes of a 67-byte dump ends plain LuaJIT with SIGSEGV while it
// loads), are refused before LuaJIT reads them: every one-byte change at every position,
// and an instruction count that promises more instructions than the dump holds.
TEST_F(ScriptLoaders, MutatedBytecodeIsAnErrorNotACrash) {
    run(R"(
        local d = string.dump(function(t)
            local s = 0
            for i = 1, #t do s = s + t[i] * 3 end
            return s, 'sum'
        end, true)
        FAILS, REFUSED = 0, 0
        for at = 1, #d do
            for _, byte in ipairs({0x00, 0x7f, 0xff, (d:byte(at) + 1) % 256}) do
                local changed = d:sub(1, at - 1) .. string.char(byte) .. d:sub(at + 1)
                local f, message = loadstring(changed)
                if f == nil then FAILS = FAILS + 1 end
                if message and message:find('bytecode refused', 1, true) then
                    REFUSED = REFUSED + 1
                end
            end
        end
        LENGTH = #d
    )");
    const int variants = std::stoi(eval("LENGTH")) * 4;
    // A first byte changed away from the bytecode mark makes a source chunk that does not
    // compile; every other variant is refused as bytecode.
    EXPECT_EQ(eval("FAILS"), std::to_string(variants));
    EXPECT_EQ(eval("REFUSED"), std::to_string(variants - 4));

    // The overlong-function case, built as a script could: instruction count raised to 127.
    run(R"(
        local d = string.dump(function() return 1 end, true)
        -- header "\27LJ", version, flags; then length, flags, params, frame size, upvalues,
        -- two constant counts, instruction count (all one byte for so small a function)
        local at = 4 + 1 + 1 + 4 + 2 + 1
        OVERLONG = d:sub(1, at - 1) .. '\127' .. d:sub(at + 1)
    )");
    EXPECT_EQ(eval("select(2, loadstring(OVERLONG))"), std::string("loadstring: ") + kRefused);
}

// Source loads as before: names, modes, environments, reader functions, files, results
// and Lua's own error texts.
TEST_F(ScriptLoaders, SourceLoadsAsBefore) {
    dir.write("config.lua", "local n = ...\nreturn (n or 'none') .. ':' .. tostring(X)");
    dir.write("shebang.lua", "#!/usr/bin/env luajit\nreturn 'after the line'");
    dir.write("mod/init.lua", "return {name = ...}");
    dir.write("broken.lua", "return +");
    const std::string missing = dir / "missing.lua";
    struct Case {
        const char* code;
        std::string result;
    };
    const Case cases[] = {
        {"loadstring('return 1 + 1')()", "2"},
        {"load('return X', 'n', 't', {X = 'own env'})()", "own env"},
        {"load('return X', 'n', 'bt', 7)() == nil", "true"},
        {"select(2, load('return', 'n', 'b'))", "attempt to load chunk with wrong mode"},
        {"select(2, load('x ='))", "[string \"x =\"]:1: unexpected symbol near '<eof>'"},
        {"select(2, load('x =', '=level'))", "level:1: unexpected symbol near '<eof>'"},
        {"load(coroutine.wrap(function() coroutine.yield('return ') coroutine.yield('4') end))()",
         "4"},
        {"select(2, load(function() error('reader broke', 0) end))", "reader broke"},
        {"select(2, load(function() return {} end))", "reader function must return a string"},
        {"(select(2, pcall(function() local f = load() return f end))):match('bad argument.*')",
         "bad argument #1 to 'load' (function expected, got no value)"},
        {"loadfile(DIR .. '/config.lua')('given')", "given:nil"},
        {"loadfile(DIR .. '/config.lua', 't', {tostring = tostring, X = 5})()", "none:5"},
        {"dofile(DIR .. '/shebang.lua')", "after the line"},
        {"select('#', dofile(DIR .. '/config.lua'))", "1"},
        {"select(2, loadfile(DIR .. '/missing.lua'))",
         "cannot open " + missing + ": No such file or directory"},
        {"select(2, loadfile(DIR))", "cannot read " + dir.str() + ": Is a directory"},
        {"select(2, pcall(dofile, DIR .. '/broken.lua'))",
         dir / "broken.lua:1: unexpected symbol near '+'"},
        {"require('mod').name", "mod"},
        {"require('config')", "config:nil"},
        {"select(2, pcall(require, 'broken'))",
         "error loading module 'broken' from file '" + (dir / "broken.lua") + "':\n\t" +
             (dir / "broken.lua") + ":1: unexpected symbol near '+'"},
        {"select(2, pcall(require, 'nowhere'))",
         "module 'nowhere' not found:\n\tno field package.preload['nowhere']\n\tno file '" +
             (dir / "nowhere.lua") + "'\n\tno file '" + (dir / "nowhere/init.lua") + "'"},
    };
    run("package.cpath = ''; package.path = DIR .. '/?.lua;' .. DIR .. '/?/init.lua'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(eval(c.code), c.result);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Sealed bytes may hold bytecode, through every function; a seal that does not open is an
// error; a development build lets plain bytecode through everywhere.
TEST_F(ScriptLoaders, BytecodeFromSealedBytesOrWhenAllowed) {
    const std::string dump = global("DUMP");
    dir.write("sealed.lua", sealScript(dump));
    dir.write("plain.lua", dump);
    std::string tampered = sealScript(dump);
    tampered.back() = static_cast<char>(tampered.back() ^ 0x40);
    dir.write("tampered.lua", tampered);
    setGlobal("SEALED", sealScript(dump));
    setGlobal("SEALED_SOURCE", sealScript("return 'sealed source'"));
    for (const char* code :
         {"loadstring(SEALED)()", "load(SEALED, '=s')(1)", "loadfile(DIR .. '/sealed.lua')()",
          "dofile(DIR .. '/sealed.lua')", "require('sealed')"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(eval(code), "42");
    }
    EXPECT_EQ(eval("loadstring(SEALED_SOURCE)()"), "sealed source");
    EXPECT_EQ(eval("select(2, loadfile(DIR .. '/tampered.lua'))"),
              dir / "tampered.lua: does not decrypt with the script key");
    EXPECT_EQ(eval("select(2, load(SEALED, 's', 't'))"), "attempt to load chunk with wrong mode");

    engine().setPlainBytecodeAllowed(true);
    for (const char* code :
         {"loadstring(DUMP)()", "loadfile(DIR .. '/plain.lua')()", "require('plain')"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(eval(code), "42");
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}
