// Script archives read on several threads load and fail exactly as on one: the same modules,
// and for a bad entry the same result, reason, log lines and script errors, whatever the
// thread count and whether the one-pass reader or libzip reads the archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/script/ScriptEngine.h"
#include "engine/zip/ZipWriter.h"
#include "script/ScriptTestSupport.h"
#include "zip/ZipFixtures.h"

using zeltest::bytecodeOf;
using zeltest::bytesOf;
using zeltest::sealScript;

namespace {

constexpr int kModules = 300;
const unsigned kThreadCounts[] = {1, 2, 4, 9};

std::string moduleName(int i) {
    return "m" + std::to_string(i) + ".lua";
}

// A module of a few hundred bytes, so entries differ in size and the helpers overlap.
std::string moduleSource(int i) {
    return "local t = {" + std::string(static_cast<size_t>(i % 17) * 40, ' ') + "}\nreturn " +
           std::to_string(i) + "\n";
}

enum class Fault { kNone, kCompile, kCrc, kSeal, kPlainBytecode };

// kModules sealed modules and a text file; `fault` is put in m150 and m250, the first of
// which must decide. `otherShape` appends bytes after the end record, which libzip reads and
// the one-pass reader leaves to it.
std::vector<unsigned char> archive(Fault fault, bool sealArchive, bool otherShape) {
    engine::ZipWriter writer;
    for (int i = 0; i < kModules; ++i) {
        std::vector<unsigned char> bytes = sealScript(bytesOf(moduleSource(i)));
        if (i == 150 || i == 250) {
            switch (fault) {
                case Fault::kCompile:
                    bytes = sealScript(bytesOf("return +"));
                    break;
                case Fault::kSeal:
                    bytes.back() ^= 0x40;
                    break;
                case Fault::kPlainBytecode:
                    bytes = bytecodeOf("return 0");
                    break;
                case Fault::kNone:
                case Fault::kCrc:
                    break;
            }
        }
        writer.addFile(moduleName(i), bytes);
        if (i == 10) {
            writer.addFile("notes.txt", "not a chunk");
        }
    }
    std::vector<unsigned char> zip = writer.finish().value();
    if (fault == Fault::kCrc) {
        EXPECT_TRUE(zeltest::breakCrc(zip, moduleName(150)));
        EXPECT_TRUE(zeltest::breakCrc(zip, moduleName(250)));
    }
    if (otherShape) {
        const std::vector<unsigned char> tail = bytesOf("trailing bytes");
        zip.insert(zip.end(), tail.begin(), tail.end());
    }
    return sealArchive ? sealScript(zip) : zip;
}

class ScriptArchiveThreads : public zeltest::ScriptFolderTest {
protected:
    void SetUp() override {
        ScriptFolderTest::SetUp();
        useScriptKey();
        engine::setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override {
        engine::setLogSink(nullptr);
        engine().setArchiveThreads(1);
        ScriptFolderTest::TearDown();
    }

    // What one load of the archive gave, for comparing runs.
    struct Outcome {
        bool loaded;
        std::string failure;
        std::vector<std::string> logged;
        std::vector<std::string> errors;
        std::string preloaded;
        bool operator==(const Outcome& o) const {
            return loaded == o.loaded && failure == o.failure && logged == o.logged &&
                   errors == o.errors && preloaded == o.preloaded;
        }
    };

    static std::string preloadCount() {
        return eval(
            "(function() local n = 0 for _ in pairs(package.preload) do n = n + 1 end "
            "return n end)()");
    }

    // Loads the archive into a fresh state (an error already reported is only counted).
    Outcome load(const std::vector<unsigned char>& bytes, unsigned threads) {
        dir.write("lib/launcher.lib", bytes);
        engine().reset();
        useScriptKey();
        baseline = preloadCount();
        logged.clear();
        errors.clear();
        engine().setArchiveThreads(threads);
        Outcome outcome;
        outcome.loaded = engine().loadChunksFromZIP("lib/launcher.lib");
        outcome.failure = engine().lastArchiveFailure();
        outcome.logged = logged;
        outcome.errors = errors;
        outcome.preloaded = preloadCount();
        return outcome;
    }

    std::vector<std::string> logged;
    std::string baseline;  // package.preload's size before the last load
};

}  // namespace

// Every thread count loads every module, from either reader, sealed as a whole or not.
TEST_F(ScriptArchiveThreads, EveryThreadCountLoadsEveryModule) {
    const std::string sum = "(function() local s = 0 for i = 0, " + std::to_string(kModules - 1) +
                            " do s = s + require('m' .. i) end return s end)()";
    for (bool sealArchive : {false, true}) {
        for (bool otherShape : {false, true}) {
            for (unsigned threads : kThreadCounts) {
                SCOPED_TRACE(::testing::Message() << "sealed " << sealArchive << ", other shape "
                                                  << otherShape << ", threads " << threads);
                ASSERT_TRUE(load(archive(Fault::kNone, sealArchive, otherShape), threads).loaded)
                    << engine().lastArchiveFailure();
                EXPECT_EQ(eval(sum), std::to_string(kModules * (kModules - 1) / 2));
                EXPECT_EQ(eval("package.preload['notes.txt']"), "nil");
                engine().executeString(
                    "for k in pairs(package.loaded) do "
                    "if k:match('^m%d+$') then package.loaded[k] = nil end end");
            }
        }
    }
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(errors.empty());
}

// The first bad entry in archive order decides, with one thread's result, reason, log lines
// and script errors, and nothing is entered; a later bad entry is never mentioned.
TEST_F(ScriptArchiveThreads, FirstBadEntryDecidesWhateverTheThreads) {
    struct Case {
        const char* what;
        Fault fault;
        const char* reason;  // in the failure text
    };
    const Case cases[] = {
        {"does not compile", Fault::kCompile, "m150.lua:1:"},
        {"fails its CRC", Fault::kCrc, "entry m150.lua cannot be read"},
        {"does not decrypt", Fault::kSeal, "entry m150.lua cannot be read"},
        {"plain bytecode", Fault::kPlainBytecode,
         "entry m150.lua holds bytecode but is not sealed"},
    };
    for (const Case& c : cases) {
        for (bool sealArchive : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", sealed archive " << sealArchive);
            // A sealed archive vouches for its entries: their bytecode loads.
            const bool loads = sealArchive && c.fault == Fault::kPlainBytecode;
            const Outcome reference = load(archive(c.fault, sealArchive, true), 1);
            EXPECT_EQ(reference.loaded, loads) << reference.failure;
            if (!loads) {
                EXPECT_NE(reference.failure.find(c.reason), std::string::npos) << reference.failure;
                EXPECT_EQ(reference.preloaded, baseline);
            }
            for (const std::string& text : reference.logged) {
                EXPECT_EQ(text.find("m250"), std::string::npos) << text;
            }
            if (c.fault == Fault::kCrc) {
                EXPECT_EQ(reference.logged, std::vector<std::string>{
                                                "script archive lib/launcher.lib: entry m150.lua "
                                                "cannot be read"});
            }
            for (bool otherShape : {true, false}) {
                for (unsigned threads : kThreadCounts) {
                    SCOPED_TRACE(::testing::Message()
                                 << "other shape " << otherShape << ", threads " << threads);
                    EXPECT_TRUE(load(archive(c.fault, sealArchive, otherShape), threads) ==
                                reference);
                }
            }
        }
    }
}
