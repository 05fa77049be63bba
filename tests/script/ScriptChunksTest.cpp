// Loading script archives: plain, entry-sealed and archive-sealed, and every refusal.
#include <gtest/gtest.h>

#include "engine/files/FileSearch.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/Md5.h"
#include "engine/zip/Xxtea.h"
#include "engine/zip/ZipWriter.h"
#include "script/ScriptTestSupport.h"
#include "zip/TempDir.h"

namespace {

const std::string kKey = "Kk3xXj8LpQ2wRt7Z";
const std::string kSign = engine::Md5::hex("ZelTestSignature");

// The sign goes in front unencrypted and only the bytes after it are XXTEA output. SetUp hands the
// engine this same key and sign, so both sides must change together.
std::vector<unsigned char> seal(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> out(kSign.begin(), kSign.end());
    std::vector<unsigned char> cipher =
        engine::Xxtea::encrypt(bytes.data(), bytes.size(), kKey.data(), kKey.size());
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

// The main chunk requires 'a.b', so loading also has to map the entry path a/b.lua to that dotted
// module name. With both flags set, sealed entries sit inside a zip that is then sealed again as a
// whole.
std::vector<unsigned char> archive(bool sealEntries, bool sealArchive) {
    engine::ZipWriter writer;
    auto entry = [&](const std::string& text) {
        return sealEntries ? seal(bytesOf(text)) : bytesOf(text);
    };
    writer.addFile("main.lua", entry("return 'main:' .. require('a.b')"));
    // The hex escape ends at BF only because 'r' is not a hex digit; text starting with a to f
    // would be swallowed into it.
    writer.addFile("a/b.lua", entry("\xEF\xBB\xBFreturn 'ab'"));  // editors' byte-order mark
    writer.addFile("readme.txt", bytesOf("not a chunk"));
    std::vector<unsigned char> bytes = writer.finish().value();
    return sealArchive ? seal(bytes) : bytes;
}

class ScriptChunks : public ScriptTest {
protected:
    void SetUp() override {
        // The base set-up resets the engine, which drops any key and sign, so it has to run before
        // they are set below.
        ScriptTest::SetUp();
        engine::FileSearch::getInstance().reset();
        engine::FileSearch::getInstance().setSearchPaths({dir.path()});
        engine().setXXTEAKeyAndSign(kKey.data(), static_cast<int>(kKey.size()), kSign.data(),
                                    static_cast<int>(kSign.size()));
    }
    void TearDown() override {
        // The search paths live in a singleton and would otherwise still point at this test's
        // temporary directory in later tests.
        engine::FileSearch::getInstance().reset();
        ScriptTest::TearDown();
    }
    TempDir dir;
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
    std::vector<unsigned char> wrongKey = seal(archive(false, false));
    // One flipped bit in the last cipher byte leaves the sign intact, so the data still looks
    // sealed but fails to decrypt. The key itself is right.
    wrongKey.back() ^= 0x40;
    dir.write("tampered.lib", wrongKey);
    for (const char* name : {"missing.lib", "text.lib", "tampered.lib", "broken.lib"}) {
        EXPECT_FALSE(engine().loadChunksFromZIP(name)) << name;
    }
    // The archive also holds a chunk that compiles, so this shows a failed load registers none of
    // its modules.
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
    dir.write("boot.lua", seal(bytesOf("booted = 'yes'")));
    EXPECT_EQ(engine().executeScriptFile("boot.lua"), 0);
    EXPECT_EQ(eval("booted"), "yes");
    EXPECT_NE(engine().executeScriptFile("absent.lua"), 0);
    // The one error comes from the absent file, so the sealed script raised none.
    EXPECT_EQ(errors.size(), 1u);
}
