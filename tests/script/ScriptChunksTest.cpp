// Loading script archives: plain, entry-sealed and archive-sealed, and every refusal.
#include <gtest/gtest.h>

#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "engine/zip/ZipWriter.h"
#include "script/ScriptTestSupport.h"
#include "zip/ZipFixtures.h"

using zeltest::bytecodeOf;
using zeltest::bytesOf;
using zeltest::sealScript;

namespace {

std::vector<unsigned char> archive(bool sealEntries, bool sealArchive) {
    engine::ZipWriter writer;
    auto entry = [&](const std::string& text) {
        return sealEntries ? sealScript(bytesOf(text)) : bytesOf(text);
    };
    writer.addFile("main.lua", entry("return 'main:' .. require('a.b')"));
    writer.addFile("a/b.lua", entry("\xEF\xBB\xBFreturn 'ab'"));  // editors' byte-order mark
    writer.addFile("readme.txt", bytesOf("not a chunk"));
    std::vector<unsigned char> bytes = writer.finish().value();
    return sealArchive ? sealScript(bytes) : bytes;
}

class ScriptChunks : public zeltest::ScriptFolderTest {
protected:
    void SetUp() override {
        ScriptFolderTest::SetUp();
        useScriptKey();
    }
};

}  // namespace

// Each layout loads as modules found through the search paths; only .lua entries count.
TEST_F(ScriptChunks, LoadsEveryLayout) {
    struct Case {
        const char* what;
        bool sealEntries, sealArchive;
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"sealed entries", true, false},
                          Case{"sealed archive", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        dir.write("lib/launcher.lib", archive(c.sealEntries, c.sealArchive));
        ASSERT_TRUE(engine().loadChunksFromZIP("lib/launcher.lib"));
        EXPECT_EQ(eval("require('main')"), "main:ab");
        EXPECT_EQ(eval("package.preload['readme.txt']"), "nil");
        // require caches results in package.loaded; without clearing both names, later layouts
        // would pass on the first layout's values.
        engine().executeString("package.loaded['main'] = nil; package.loaded['a.b'] = nil");
    }
    EXPECT_TRUE(errors.empty());
}

// Missing, non-zip, undecryptable and uncompilable archives give false and change nothing.
TEST_F(ScriptChunks, RefusesBadArchives) {
    engine::ZipWriter broken;
    broken.addFile("good.lua", "return 1");
    broken.addFile("bad.lua", "return +");
    dir.write("broken.lib", broken.finish().value());
    dir.write("text.lib", "plain text, not a zip");
    std::vector<unsigned char> wrongKey = sealScript(archive(false, false));
    wrongKey.back() ^= 0x40;
    dir.write("tampered.lib", wrongKey);
    for (const char* name : {"missing.lib", "text.lib", "tampered.lib", "broken.lib"}) {
        EXPECT_FALSE(engine().loadChunksFromZIP(name)) << name;
    }
    EXPECT_EQ(eval("package.preload['good']"), "nil");
    ASSERT_EQ(errors.size(), 1u);  // only the compile error is a script error
    EXPECT_NE(errors[0].find("bad.lua:1:"), std::string::npos) << errors[0];
}

// Without key and sign a sealed archive is just bytes that are not a zip.
TEST_F(ScriptChunks, SealedArchiveNeedsTheKey) {
    dir.write("lib/launcher.lib", archive(false, true));
    // Clears the pair that SetUp installed; the archive above is still sealed with the constants.
    engine().setXXTEAKeyAndSign(nullptr, 0, nullptr, 0);
    EXPECT_FALSE(engine().loadChunksFromZIP("lib/launcher.lib"));
}

// Script files may be sealed the same way as archive entries.
TEST_F(ScriptChunks, ExecutesSealedScriptFile) {
    dir.write("boot.lua", sealScript(bytesOf("booted = 'yes'")));
    EXPECT_EQ(engine().executeScriptFile("boot.lua"), 0);
    EXPECT_EQ(eval("booted"), "yes");
    EXPECT_NE(engine().executeScriptFile("absent.lua"), 0);
    EXPECT_EQ(errors.size(), 1u);
}

namespace {

size_t skipUleb(const std::vector<unsigned char>& bytes, size_t at) {
    while (at < bytes.size() && (bytes[at] & 0x80) != 0) {
        ++at;
    }
    return at + 1;
}

// The bytecode with its first function's instruction count raised to 127: LuaJIT copies
// that many instructions from the buffer without checking it holds them.
std::vector<unsigned char> withOverlongFunction(std::vector<unsigned char> bytes) {
    size_t at = 4;                                     // "\x1bLJ", version
    const bool stripped = (bytes.at(at) & 0x02) != 0;  // the flags
    at = skipUleb(bytes, at);
    if (!stripped) {
        size_t nameLength = bytes.at(at);  // short chunk names fit one byte
        at = skipUleb(bytes, at) + nameLength;
    }
    at = skipUleb(bytes, at);  // the function's length
    at += 4;                   // flags, parameters, frame size, upvalues
    at = skipUleb(bytes, at);  // constants: collectable
    at = skipUleb(bytes, at);  // constants: numbers
    EXPECT_LT(bytes.at(at), 0x80u) << "a one-byte instruction count";
    bytes.at(at) = 0x7f;
    return bytes;
}

std::vector<unsigned char> oneEntry(const std::string& name, std::vector<unsigned char> bytes) {
    engine::ZipWriter writer;
    writer.addFile(name, std::move(bytes));
    return writer.finish().value();
}

}  // namespace

// Bytecode loads from sealed content only: a sealed entry, or any entry of a sealed archive.
// Unsealed bytecode is refused before LuaJIT reads it, even when it is corrupt (an archive's
// CRC vouches for nothing), so no bytecode reader runs past its buffer.
TEST_F(ScriptChunks, BytecodeOnlyFromSealedContent) {
    const std::vector<unsigned char> good = bytecodeOf("return 'from bytecode'");
    ASSERT_GT(good.size(), 8u);
    const std::vector<unsigned char> corrupt = withOverlongFunction(good);
    std::vector<unsigned char> withMark = bytesOf("\xEF\xBB\xBF");
    withMark.insert(withMark.end(), good.begin(), good.end());
    struct Case {
        const char* what;
        std::vector<unsigned char> archive;
        bool loads;
    };
    const Case cases[] = {
        {"sealed entry", oneEntry("m.lua", sealScript(good)), true},
        {"plain entry of a sealed archive", sealScript(oneEntry("m.lua", good)), true},
        {"plain entry", oneEntry("m.lua", good), false},
        {"plain entry of corrupt bytecode", oneEntry("m.lua", corrupt), false},
        {"plain entry behind a byte-order mark", oneEntry("m.lua", withMark), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("lib/launcher.lib", c.archive);
        EXPECT_EQ(engine().loadChunksFromZIP("lib/launcher.lib"), c.loads);
        if (c.loads) {
            EXPECT_EQ(eval("require('m')"), "from bytecode");
            engine().executeString("package.loaded['m'] = nil; package.preload['m'] = nil");
        } else {
            EXPECT_NE(
                engine().lastArchiveFailure().find("entry m.lua holds bytecode but is not sealed"),
                std::string::npos)
                << engine().lastArchiveFailure();
            EXPECT_EQ(eval("package.preload['m']"), "nil");
        }
    }
    EXPECT_TRUE(errors.empty());  // refusals are logged, not script errors
}

// A development build may let plain bytecode through; script files follow the same rule.
TEST_F(ScriptChunks, PlainBytecodeWhenAllowedAndInScriptFiles) {
    const std::vector<unsigned char> good = bytecodeOf("ran = (ran or 0) + 1");
    dir.write("lib/launcher.lib", oneEntry("m.lua", good));
    dir.write("plain.luac", good);
    dir.write("sealed.luac", sealScript(good));
    EXPECT_FALSE(engine().isPlainBytecodeAllowed());
    EXPECT_NE(engine().executeScriptFile("plain.luac"), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("holds bytecode but is not sealed"), std::string::npos) << errors[0];
    EXPECT_EQ(engine().executeScriptFile("sealed.luac"), 0);

    engine().setPlainBytecodeAllowed(true);
    EXPECT_TRUE(engine().loadChunksFromZIP("lib/launcher.lib"));
    EXPECT_EQ(engine().executeScriptFile("plain.luac"), 0);
    EXPECT_EQ(eval("ran"), "2");
}

// Each way an archive fails to load leaves a reason naming the file; a success clears it.
TEST_F(ScriptChunks, TellsWhyAnArchiveDidNotLoad) {
    const std::vector<unsigned char> zip = archive(false, false);
    std::vector<unsigned char> tampered = sealScript(zip);
    tampered.back() ^= 0x40;
    std::vector<unsigned char> foreign = zip;
    const std::string otherSign = engine::Md5::hex("AnotherSignature");
    foreign.insert(foreign.begin(), otherSign.begin(), otherSign.end());
    engine::ZipWriter broken;
    broken.addFile("bad.lua", "return +");
    struct Case {
        const char* file;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated.lib",
         std::vector<unsigned char>(zip.begin(), zip.begin() + static_cast<long>(zip.size() / 2)),
         "truncated.lib: not a zip archive"},
        {"text.lib", bytesOf("plain text"), "text.lib: not a zip archive"},
        {"tampered.lib", tampered, "tampered.lib: does not decrypt with the script key"},
        {"foreign.lib", foreign, "foreign.lib: sealed with another sign"},
        {"broken.lib", broken.finish().value(), "broken.lib: bad.lua:1:"},
        {"twice.lib", zeltest::twiceNamed("main.lua", "return 'first'", "return 'second'"),
         "twice.lib: entry main.lua appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.write(c.file, c.bytes);
        EXPECT_FALSE(engine().loadChunksFromZIP(c.file));
        EXPECT_NE(engine().lastArchiveFailure().find(c.reason), std::string::npos)
            << engine().lastArchiveFailure();
        EXPECT_EQ(engine().lastArchiveFailure().rfind(dir.str(), 0), 0u)
            << "the full path leads: " << engine().lastArchiveFailure();
    }
    EXPECT_FALSE(engine().loadChunksFromZIP("missing.lib"));
    EXPECT_EQ(engine().lastArchiveFailure(), "missing.lib: not found");
    dir.write("good.lib", zip);
    EXPECT_TRUE(engine().loadChunksFromZIP("good.lib"));
    EXPECT_EQ(engine().lastArchiveFailure(), "");
}
