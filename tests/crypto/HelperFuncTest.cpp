// The script HelperFunc table inside the real script engine: archive entries read through
// the file-search service with signed archives and entries, and safe unpacking.
#include "crypto/lua/HelperFuncLua.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/FileSearch.h"
#include "engine/zip/Md5.h"
#include "engine/zip/Xxtea.h"
#include "engine/zip/ZipWriter.h"
#include "script/ScriptTestSupport.h"
#include "support/ScriptPosition.h"
#include "support/TempDir.h"
#include "zip/ZipFixtures.h"

using zeltest::ScriptTest;

namespace {

namespace fs = std::filesystem;
using zeltest::TempDir;

// Runs short script chunks against the HelperFunc table in a live script engine and compares the
// text each chunk returns, or the files it leaves on disk, with what went into the archive. The
// fixture registers the table, installs key and sign, and points the file search at res/ in a
// temporary folder, so files written there can be named bare. Archives are built in memory by
// zipOf, wrapped by sealed where a signature is wanted, then written out before the chunk runs.
// The text "(nil)" stands for a nil result, which keeps it apart from an empty string.
const std::string kKey = "0123456789abcdef";
// One string serves both as the prefix of sealed data and as the sign handed to the engine in
// SetUp; if the two differed, sealed data would not be recognised.
const std::string kSign = engine::Md5::hex("sixteen-char-sgn");

std::string toString(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The sign, then the bytes XXTEA-encrypted under the key: how the packer seals a file.
std::string sealed(const std::string& plain) {
    // The sign stays readable in front, because it has to be found before anything is decrypted;
    // only the rest is ciphertext.
    return kSign + toString(engine::Xxtea::encrypt(plain, kKey));
}

std::string zipOf(const std::vector<std::pair<std::string, std::string>>& files) {
    engine::ZipWriter writer;
    for (const auto& [name, bytes] : files) {
        writer.addFile(name, bytes);
    }
    std::optional<std::vector<unsigned char>> bytes = writer.finish();
    // An ASSERT would not compile here, since it returns void. A failed build is therefore
    // recorded and the test goes on with an empty string.
    EXPECT_TRUE(bytes.has_value());
    return bytes ? toString(*bytes) : std::string();
}

// Paths relative to dir, folders included, sorted because directory iteration has no fixed order.
// With the error_code overload a missing dir gives the end iterator, so the result is empty both
// for a folder that does not exist and for one with nothing in it.
std::vector<std::string> treeOf(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(dir, ignored);
         it != fs::recursive_directory_iterator(); ++it) {
        names.push_back(fs::relative(it->path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class HelperFuncLua : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        luaopen_HelperFunc_luabinding(L());
        useScriptKey(kKey, kSign);
        engine::FileSearch::getInstance().setSearchPaths({dir.dir() + "res/"});
    }
    void TearDown() override {
        // The file search is one shared instance, so without this reset the search path of this
        // test would carry over into later ones.
        engine::FileSearch::getInstance().reset();
        ScriptTest::TearDown();
    }

    // The flag is script source pasted after the second argument: "" leaves the third argument
    // out, ", true" passes it. Archive and entry land between single quotes, so a quote or
    // backslash in them would change the chunk.
    std::string read(const std::string& archive, const std::string& entry, const char* flag) {
        return runChunk("return HelperFunc:getFileDataFromZip('" + archive + "', '" + entry + "'" +
                        flag + ")");
    }

    // gtest builds a new fixture object for each test, so each test starts with its own folder.
    TempDir dir;
};

}  // namespace

// Plain and signed archives and entries, the encrypted-only rule, and nil for every nothing.
TEST_F(HelperFuncLua, ReadsEntries) {
    // The entry bad.txt carries the right sign, but the nine bytes after it are not a whole number
    // of XXTEA's 32-bit words, so it is taken for sealed and then fails to decrypt.
    const std::string plainZip = zipOf({{"a.txt", "plain text"},
                                        {"s.txt", sealed("sealed entry")},
                                        {"empty.txt", ""},
                                        {"bad.txt", kSign + "not xxtea"}});
    dir.write("res/plain.zip", plainZip);
    dir.write("res/signed.zip", sealed(zipOf({{"a.txt", "inside signed"}})));
    dir.write("res/garbage.zip", "this is no zip archive");
    dir.write("res/badseal.zip", kSign + "not xxtea at all");
    // A folder with an archive's name: the path exists but has no file bytes to read.
    fs::create_directories(dir.dir() + "res/folder.zip");

    struct Case {
        const char* archive;
        const char* entry;
        const char* flag;
        std::string expected;
    };
    // The flag is about the archive's own seal, not the entry's: with true, plain.zip is refused,
    // while signed.zip still gives its unsealed a.txt. An empty entry gives "" and not nil, so a
    // script can tell it from a missing one.
    const Case cases[] = {
        {"plain.zip", "a.txt", "", "plain text"},
        {"plain.zip", "a.txt", ", false", "plain text"},
        {"plain.zip", "a.txt", ", nil", "plain text"},
        {"plain.zip", "a.txt", ", true", "(nil)"},
        {"plain.zip", "s.txt", "", "sealed entry"},
        {"plain.zip", "empty.txt", "", ""},
        {"plain.zip", "bad.txt", "", "(nil)"},
        {"plain.zip", "missing.txt", "", "(nil)"},
        {"signed.zip", "a.txt", "", "inside signed"},
        {"signed.zip", "a.txt", ", true", "inside signed"},
        {"garbage.zip", "a.txt", "", "(nil)"},
        {"badseal.zip", "a.txt", "", "(nil)"},
        {"folder.zip", "a.txt", "", "(nil)"},
        {"nowhere.zip", "a.txt", "", "(nil)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.archive, c.entry, c.flag), c.expected)
            << c.archive << " " << c.entry << c.flag;
    }
    // A file-system path works as well as a searched name.
    EXPECT_EQ(read(dir.dir() + "res/plain.zip", "a.txt", ""), "plain text");
}

// Without key and sign nothing is decrypted, and encrypted-only refuses every archive.
TEST_F(HelperFuncLua, WithoutKeyNothingDecrypts) {
    dir.write("res/plain.zip", zipOf({{"a.txt", "plain"}, {"s.txt", sealed("x")}}));
    dir.write("res/signed.zip", sealed(zipOf({{"a.txt", "inside"}})));
    // Undoes the key that SetUp installed. The archives above are unaffected, because sealed uses
    // kKey directly.
    engine().setXXTEAKeyAndSign(nullptr, 0, nullptr, 0);
    EXPECT_EQ(read("plain.zip", "a.txt", ""), "plain");
    // With no sign to compare, the sealed entry comes back as stored, sign included. A sealed
    // archive fails instead, since its bytes do not read as a zip.
    EXPECT_EQ(read("plain.zip", "s.txt", ""), sealed("x"));
    EXPECT_EQ(read("plain.zip", "a.txt", ", true"), "(nil)");
    EXPECT_EQ(read("signed.zip", "a.txt", ""), "(nil)");
}

// getFileData gives a whole searched file, binary and empty ones included, and nil when missing.
TEST_F(HelperFuncLua, GetFileData) {
    // The explicit length 3 keeps the zero byte; built from the literal alone, the string would
    // end after "a".
    dir.write("res/bin.dat", std::string("a\0b", 3));
    dir.write("res/empty.dat", "");
    EXPECT_EQ(runChunk("return HelperFunc:getFileData('bin.dat')"), std::string("a\0b", 3));
    EXPECT_EQ(runChunk("return HelperFunc:getFileData('empty.dat')"), "");
    EXPECT_EQ(runChunk("return HelperFunc:getFileData('missing.dat')"), "(nil)");
}

// A normal archive unpacks; archives that would reach outside the target, or hold a link, are
// refused with nothing written anywhere.
TEST_F(HelperFuncLua, UncompressDir) {
    const std::string target = dir.dir() + "out";
    dir.write("good.zip", zipOf({{"a.txt", "A"}, {"sub/b.txt", "B"}}));
    EXPECT_EQ(
        runChunk("return HelperFunc:uncompressDir('" + dir.dir() + "good.zip', '" + target + "')"),
        "true");
    // The archive has no entry for "sub" itself, so that folder comes from the path of sub/b.txt.
    EXPECT_EQ(treeOf(target), (std::vector<std::string>{"a.txt", "sub", "sub/b.txt"}));
    std::ifstream in(target + "/sub/b.txt");
    std::ostringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "B");

    engine::ZipWriter linked;
    linked.addFile("first.txt", std::string("first"));
    linked.addSymlink("link", dir.dir() + "victim");
    const std::optional<std::vector<unsigned char>> linkBytes = linked.finish();
    ASSERT_TRUE(linkBytes.has_value());
    // Each archive starts with a harmless entry. An unpacker that wrote entries while checking
    // them would leave that one behind, so an empty folder shows that the whole archive is judged
    // first.
    const std::string bad[][2] = {
        {"dotdot.zip", zipOf({{"ok.txt", "ok"}, {"../x", "escaped"}})},
        {"abs.zip", zipOf({{"ok.txt", "ok"}, {dir.dir() + "abs/x", "escaped"}})},
        {"deep.zip", zipOf({{"ok.txt", "ok"}, {"sub/../../x", "escaped"}})},
        {"link.zip", toString(*linkBytes)},
    };
    for (const auto& [name, bytes] : bad) {
        // A folder per archive, so that leftovers of one case cannot be blamed on another.
        const std::string fresh = dir.dir() + "fresh-" + name;
        dir.write(name, bytes);
        EXPECT_EQ(runChunk("return HelperFunc:uncompressDir('" + dir.dir() + name + "', '" + fresh +
                           "')"),
                  "false")
            << name;
        EXPECT_TRUE(treeOf(fresh).empty()) << name;
    }
    // The fresh folders lie directly in the temporary folder, so both "../x" and "sub/../../x"
    // would land on this path.
    EXPECT_FALSE(fs::exists(dir.dir() + "x"));
    EXPECT_FALSE(fs::exists(dir.dir() + "abs"));
    EXPECT_FALSE(fs::exists(dir.dir() + "victim"));
    EXPECT_EQ(
        runChunk("return HelperFunc:uncompressDir('" + dir.dir() + "none.zip', '" + target + "2')"),
        "false");
}

// An archive naming an entry twice is refused by both readers, so a script cannot check one
// copy's bytes and install the other's; signed or not, every entry of it reads as nil.
TEST_F(HelperFuncLua, ArchiveNamingAnEntryTwiceIsRefused) {
    const std::vector<unsigned char> twice =
        zeltest::twiceNamed("a.txt", "checked", "installed", {{"b.txt", "other"}});
    dir.write("res/twice.zip", toString(twice));
    dir.write("res/signed-twice.zip", sealed(toString(twice)));
    for (const char* archive : {"twice.zip", "signed-twice.zip"}) {
        EXPECT_EQ(read(archive, "a.txt", ""), "(nil)") << archive;
        // The entry b.txt occurs only once and still reads as nil: the duplicate condemns the
        // archive, not just the doubled name.
        EXPECT_EQ(read(archive, "b.txt", ""), "(nil)") << archive;
    }
    const std::string target = dir.dir() + "out";
    EXPECT_EQ(runChunk("return HelperFunc:uncompressDir('" + dir.dir() + "res/twice.zip', '" +
                       target + "')"),
              "false");
    EXPECT_FALSE(fs::exists(target));
}

// Wrong arguments raise the tolua++ error naming the function.
TEST_F(HelperFuncLua, ArgumentChecks) {
    // The cases cover missing, nil, wrongly typed and surplus arguments. The call with a dot
    // passes no self, so 'a.zip' takes the place of the table.
    const char* cases[][2] = {
        {"HelperFunc:getFileDataFromZip('a.zip')", "getFileDataFromZip"},
        {"HelperFunc:getFileDataFromZip('a.zip', nil)", "getFileDataFromZip"},
        {"HelperFunc:getFileDataFromZip('a.zip', 'e', 'yes')", "getFileDataFromZip"},
        {"HelperFunc:getFileDataFromZip('a.zip', 'e', true, 1)", "getFileDataFromZip"},
        {"HelperFunc.getFileDataFromZip('a.zip', 'e')", "getFileDataFromZip"},
        {"HelperFunc:uncompressDir('a.zip')", "uncompressDir"},
        {"HelperFunc:uncompressDir('a.zip', 'd', 'x')", "uncompressDir"},
        {"HelperFunc:getFileData()", "getFileData"},
        {"HelperFunc:getFileData('a', 'b')", "getFileData"},
    };
    for (const auto& c : cases) {
        const std::string message = zeltest::afterScriptPosition(
            runChunk(std::string("local ok, e = pcall(function() return ") + c[0] +
                     " end) return ok and 'no error' or tostring(e)"));
        // A search with rfind limited to position 0 tests for a prefix, so the detail after the
        // line break is left open.
        EXPECT_EQ(message.rfind(std::string("error in function '") + c[1] + "'.\n", 0), 0u)
            << c[0] << " -> " << message;
    }
}

// Archives that would hurt the game are refused: a zip bomb reads as nil without the memory
// it asks for, an update archive with a bad CRC in its second entry leaves the update folder
// byte for byte as it was, and a path with a zero byte raises instead of naming a shorter one.
TEST_F(HelperFuncLua, HostileArchivesAndPaths) {
    dir.write("res/bomb.zip", toString(zeltest::zeroBomb(1ull << 30, 1024)));
    // The peak is reset after the archive is built and written, so that work does not count
    // towards the limit of 16 * 1024 KiB, which is 16 MiB.
    zeltest::resetPeak();
    const long before = zeltest::residentKiB();
    EXPECT_EQ(read("bomb.zip", "bomb.bin", ""), "(nil)");
    EXPECT_LT(zeltest::peakKiB() - before, 16 * 1024) << "KiB above the resident size";

    const std::string updateZip =
        zipOf({{"a.txt", "new a"}, {"sub/b.txt", std::string(4000, 'n')}});
    std::vector<unsigned char> update(updateZip.begin(), updateZip.end());
    // The intact a.txt comes first, so unpacking straight into the folder would already have
    // replaced "old a" before the bad CRC turned up.
    ASSERT_TRUE(zeltest::breakCrc(update, "sub/b.txt"));
    dir.write("update.zip", toString(update));
    dir.write("upd/a.txt", "old a");
    dir.write("upd/sub/b.txt", "old b");
    const std::string call =
        "return HelperFunc:uncompressDir('" + dir.dir() + "update.zip', '" + dir.dir() + "upd')";
    EXPECT_EQ(runChunk(call), "false");
    // Listing the whole temporary folder, not just upd, also shows that no staging files stay
    // beside it. The list must match what has been written so far, which is why plain.zip is added
    // only afterwards.
    EXPECT_EQ(treeOf(dir.str()),
              (std::vector<std::string>{"res", "res/bomb.zip", "upd", "upd/a.txt", "upd/sub",
                                        "upd/sub/b.txt", "update.zip"}));
    std::ifstream a(dir.dir() + "upd/a.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "old a");

    dir.write("res/plain.zip", zipOf({{"a.txt", "plain text"}}));
    // The chunk receives a backslash and a 0, which the script's own parser turns into a zero
    // byte. The escape takes up to three digits, so it must not be followed by another digit; here
    // an x or the closing quote follows.
    const std::string zero = "\\0";
    // Both plain.zip and update.zip exist, so a path cut at the zero byte would name a real file
    // and the call could go ahead.
    const std::string calls[][2] = {
        {"HelperFunc:getFileDataFromZip('plain.zip" + zero + "x', 'a.txt')", "getFileDataFromZip"},
        {"HelperFunc:getFileDataFromZip('plain.zip', 'a.txt" + zero + "x')", "getFileDataFromZip"},
        {"HelperFunc:uncompressDir('" + dir.dir() + "update.zip" + zero + "', 'out')",
         "uncompressDir"},
        {"HelperFunc:uncompressDir('" + dir.dir() + "update.zip', 'out" + zero + "x')",
         "uncompressDir"},
    };
    for (const auto& c : calls) {
        EXPECT_EQ(
            zeltest::afterScriptPosition(runChunk("local ok, e = pcall(function() return " + c[0] +
                                                  " end) return ok and 'no error' or tostring(e)")),
            c[1] + ": path contains a zero byte")
            << c[0];
    }
    // The target was the relative path 'out', so the check looks in the working directory, not in
    // the temporary folder.
    EXPECT_FALSE(fs::exists("out"));
}
