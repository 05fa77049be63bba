// Archives made by pack-scripts (through zel_pack_scripts) load back into the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/files/FileSearch.h"
#include "engine/zip/Md5.h"
#include "engine/zip/ZipArchive.h"
#include "script/ScriptTestSupport.h"
#include "support/TempDir.h"
#include "zel/build_settings.h"

using zeltest::ScriptTest;
using zeltest::TempDir;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::filesystem::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The packer's command line; the cross build's packer is an arm64 program started through
// the emulator.
std::string packScripts() {
    const std::string emulator = ZEL_TEST_EMULATOR;
    return emulator.empty() ? PACK_SCRIPTS : emulator + " " + PACK_SCRIPTS;
}

class PackScripts : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        engine::FileSearch::getInstance().reset();
        engine::FileSearch::getInstance().setSearchPaths({PACKED_DIR});
    }
    void TearDown() override {
        engine::FileSearch::getInstance().reset();
        ScriptTest::TearDown();
    }
    // Key and sign exactly as the launch gives them to the script engine.
    void useBuildSettings() {
        const std::string key = ZEL_SCRIPT_KEY;
        const std::string sign = engine::Md5::hex(ZEL_SCRIPT_SIGN);
        engine().setXXTEAKeyAndSign(key.data(), 16, sign.data(), 32);
    }
};

}  // namespace

// The plain archive holds the sources under their relative paths and loads without a key.
TEST_F(PackScripts, PlainArchiveLoads) {
    auto archive = engine::ZipArchive::openFile(std::string(PACKED_DIR) + "/plain.lib");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->entryNames(), (std::vector<std::string>{"main.lua", "util/strings.lua"}));
    ASSERT_TRUE(engine().loadChunksFromZIP("plain.lib"));
    EXPECT_EQ(eval("require('main').greeting"), "PACKED!");
}

// The sealed archive starts with the sign, hides its text, and loads only with the key.
TEST_F(PackScripts, SealedArchiveLoadsWithBuildKey) {
    const std::string bytes = readFile(std::string(PACKED_DIR) + "/sealed.lib");
    EXPECT_EQ(bytes.rfind(engine::Md5::hex(ZEL_SCRIPT_SIGN), 0), 0u);
    EXPECT_EQ(bytes.find("shout"), std::string::npos);
    EXPECT_FALSE(engine().loadChunksFromZIP("sealed.lib"));
    useBuildSettings();
    ASSERT_TRUE(engine().loadChunksFromZIP("sealed.lib"));
    EXPECT_EQ(eval("require('main').greeting"), "PACKED!");
    EXPECT_TRUE(errors.empty());
}

// Bytecode archives hold LuaJIT bytecode that keeps the file names for tracebacks; the
// engine takes it from sealed entries and refuses the unsealed archive.
TEST_F(PackScripts, BytecodeArchiveLoadsOnlySealed) {
    auto archive = engine::ZipArchive::openFile(std::string(PACKED_DIR) + "/bytecode.lib");
    ASSERT_NE(archive, nullptr);
    auto entry = archive->readEntry("util/strings.lua");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(std::string(entry->begin(), entry->begin() + 3), "\x1bLJ");
    useBuildSettings();
    EXPECT_FALSE(engine().loadChunksFromZIP("bytecode.lib"));
    EXPECT_NE(engine().lastArchiveFailure().find("holds bytecode but is not sealed"),
              std::string::npos)
        << engine().lastArchiveFailure();
    ASSERT_TRUE(engine().loadChunksFromZIP("bytecode-sealed.lib"));
    EXPECT_EQ(eval("require('main').greeting"), "PACKED!");
    EXPECT_NE(engine().executeString("require('util.strings').shout(nil)"), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("util/strings.lua:2:"), std::string::npos) << errors[0];
}

// A script with a syntax error fails the pack with status 3 and leaves no archive; any other
// failure (no such folder) is 1, bad usage 2.
TEST(PackScriptsTool, FailsOnBadInput) {
    TempDir dir;
    dir.write("src/ok.lua", "return 1");
    dir.write("src/broken.lua", "return +");
    const std::string tool = packScripts();
    int status =
        std::system((tool + " " + dir / "src" + " " + dir / "out.lib" + " 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.lib"));
    status = std::system(
        (tool + " " + dir / "missing" + " " + dir / "out.lib" + " 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    status = std::system((tool + " --nonsense 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

// Bytecode without a seal packs, but with a warning that a default build will not load it.
TEST(PackScriptsTool, WarnsAboutUnsealedBytecode) {
    TempDir dir;
    dir.write("src/ok.lua", "return 1");
    struct Case {
        const char* flags;
        bool warns;
    };
    for (const Case& c : {Case{"--bytecode", true}, Case{"--bytecode --encrypt", false},
                          Case{"--bytecode --sign-archive", false}, Case{"", false}}) {
        SCOPED_TRACE(c.flags);
        const std::string log = dir / "stderr.txt";
        const std::string command =
            packScripts() + " " + dir / "src" + " " + dir / "out.lib" + " " + c.flags + " 2>" + log;
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(std::filesystem::exists(dir / "out.lib"));
        const std::string text = readFile(log);
        EXPECT_EQ(text.find("will not load in a default build") != std::string::npos, c.warns)
            << text;
    }
}
