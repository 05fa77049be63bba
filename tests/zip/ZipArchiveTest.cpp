// Zip archives: reading from file and memory, and unpacking that never leaves its target.
#include "engine/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/zip/ZipWriter.h"
#include "support/TempDir.h"
#include "zip/ZipFixtures.h"

using zeltest::bytesOf;
using zeltest::TempDir;

namespace fs = std::filesystem;
using engine::ZipArchive;
using engine::ZipWriter;

namespace {

std::vector<unsigned char> sampleArchive() {
    ZipWriter writer;
    writer.addFile("main.lua", "print('hi')");
    writer.addFile("a/b.lua", std::string(100000, 'x'));  // compresses: inflate is exercised
    writer.addFile("empty.txt", std::vector<unsigned char>{});
    return writer.finish().value();
}

size_t filesBelow(const std::string& dir) {
    size_t count = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        ++count;
    }
    return count;
}

}  // namespace

// The same archive reads identically from memory and from a file.
TEST(ZipArchive, ReadsEntriesFromMemoryAndFile) {
    TempDir dir;
    dir.write("sample.zip", sampleArchive());
    std::unique_ptr<ZipArchive> fromFile = ZipArchive::openFile(dir / "sample.zip");
    std::unique_ptr<ZipArchive> fromMemory = ZipArchive::openMemory(sampleArchive());
    for (ZipArchive* archive : {fromFile.get(), fromMemory.get()}) {
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(archive->entryNames(),
                  (std::vector<std::string>{"main.lua", "a/b.lua", "empty.txt"}));
        EXPECT_EQ(archive->readEntry("main.lua"), bytesOf("print('hi')"));
        EXPECT_EQ(archive->readEntry("a/b.lua"), bytesOf(std::string(100000, 'x')));
        EXPECT_EQ(archive->readEntry("empty.txt"), std::vector<unsigned char>{});
        EXPECT_FALSE(archive->readEntry("missing.lua").has_value());
        EXPECT_FALSE(archive->hasEntry("a/"));
    }
}

// An archive held inside a larger buffer opens in place; one buffer serves every entry read
// into it, growing when an entry is larger than what it held; ranges outside the bytes fail.
TEST(ZipArchive, OpensARangeAndReadsIntoOneBuffer) {
    const std::vector<unsigned char> zip = sampleArchive();
    std::vector<unsigned char> framed = bytesOf("sign before the archive");
    const size_t offset = framed.size();
    framed.insert(framed.end(), zip.begin(), zip.end());
    framed.resize(framed.size() + 13, 0);  // padding after it
    std::unique_ptr<ZipArchive> archive = ZipArchive::openMemory(framed, offset, zip.size());
    ASSERT_NE(archive, nullptr);
    std::vector<unsigned char> buffer = bytesOf("leftover from before");
    const std::vector<std::vector<unsigned char>> expected = {
        bytesOf("print('hi')"), bytesOf(std::string(100000, 'x')), {}};
    for (size_t index = 0; index < expected.size(); ++index) {
        ASSERT_TRUE(archive->readEntryInto(index, buffer)) << index;
        EXPECT_EQ(buffer, expected[index]) << index;
    }
    EXPECT_FALSE(archive->readEntryInto(expected.size(), buffer));
    EXPECT_EQ(ZipArchive::openMemory(framed, offset, framed.size()), nullptr);
    EXPECT_EQ(ZipArchive::openMemory(framed, framed.size() + 1, 0), nullptr);
    EXPECT_EQ(ZipArchive::openMemory(framed, 0, zip.size()), nullptr);
}

// Missing files, empty and non-zip bytes, and truncated archives are refused, not crashed on.
TEST(ZipArchive, RefusesWhatIsNotAnArchive) {
    TempDir dir;
    EXPECT_EQ(ZipArchive::openFile(dir / "missing.zip"), nullptr);
    EXPECT_EQ(ZipArchive::openMemory(std::vector<unsigned char>{}), nullptr);
    EXPECT_EQ(ZipArchive::openMemory(bytesOf("this is not a zip archive at all")), nullptr);
    std::vector<unsigned char> cut = sampleArchive();
    cut.resize(cut.size() / 2);
    EXPECT_EQ(ZipArchive::openMemory(cut), nullptr);
}

// An archive naming one entry twice is refused whole, from memory and from a file, with the
// name in the reason: readers disagree on which copy counts. Names that only look alike pass.
TEST(ZipArchive, RefusesAnEntryNamedTwice) {
    TempDir dir;
    const std::vector<unsigned char> twice =
        zeltest::twiceNamed("main.lua", "checked", "installed", {{"other.lua", "x"}});
    std::string refusal;
    EXPECT_EQ(ZipArchive::openMemory(twice, &refusal), nullptr);
    EXPECT_EQ(refusal, "entry main.lua appears twice");
    refusal.clear();
    EXPECT_EQ(ZipArchive::openMemory(twice, 0, twice.size(), &refusal), nullptr);
    EXPECT_EQ(refusal, "entry main.lua appears twice");
    dir.write("twice.zip", twice);
    refusal.clear();
    EXPECT_EQ(ZipArchive::openFile(dir / "twice.zip", &refusal), nullptr);
    EXPECT_EQ(refusal, "entry main.lua appears twice");
    EXPECT_FALSE(ZipArchive::unpackFile(dir / "twice.zip", dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "out"));

    refusal.clear();
    EXPECT_EQ(ZipArchive::openMemory(bytesOf("no archive"), &refusal), nullptr);
    EXPECT_EQ(refusal, "not a zip archive");

    ZipWriter alike;
    alike.addFile("main.lua", "a");
    alike.addFile("Main.lua", "b");
    alike.addFile("main.lua/", std::vector<unsigned char>{});
    alike.addFile("sub/main.lua", "c");
    std::unique_ptr<ZipArchive> archive = ZipArchive::openMemory(alike.finish().value());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->entryNames().size(), 4u);
}

// A corrupted compressed entry reads as nothing (CRC or inflate failure), never as bytes.
TEST(ZipArchive, CorruptEntryReadsAsNothing) {
    std::vector<unsigned char> bytes = sampleArchive();
    std::unique_ptr<ZipArchive> clean = ZipArchive::openMemory(bytes);
    // The 100000 'x' entry deflates to a short run right after its local header.
    std::string archive(bytes.begin(), bytes.end());
    size_t at = archive.find("a/b.lua");
    ASSERT_NE(at, std::string::npos);
    for (size_t i = at + 7 + 4; i < at + 7 + 40; ++i) {
        bytes[i] ^= 0x5a;
    }
    std::unique_ptr<ZipArchive> broken = ZipArchive::openMemory(bytes);
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->readEntry("a/b.lua").has_value());
    EXPECT_EQ(broken->readEntry("main.lua"), bytesOf("print('hi')"));
}

// Unpacking writes files and folders below the target, creating it.
TEST(ZipArchive, UnpacksBelowTarget) {
    TempDir dir;
    dir.write("sample.zip", sampleArchive());
    ASSERT_TRUE(ZipArchive::unpackFile(dir / "sample.zip", dir / "out/deep"));
    EXPECT_EQ(fs::file_size(dir / "out/deep/a/b.lua"), 100000u);
    EXPECT_EQ(fs::file_size(dir / "out/deep/main.lua"), 11u);
    EXPECT_TRUE(fs::exists(dir / "out/deep/empty.txt"));
    EXPECT_FALSE(ZipArchive::unpackFile(dir / "missing.zip", dir / "out2"));
    EXPECT_FALSE(fs::exists(dir / "out2"));
}

// An archive with one dangerous entry is refused whole: nothing is written anywhere.
TEST(ZipArchive, UnpackRefusesEscapingEntries) {
    struct Case {
        const char* what;
        std::string name;
        bool symlink;
    };
    const Case cases[] = {
        {"parent", "../x", false},
        {"nested parent", "a/../../x", false},
        {"backslash parent", "a\\..\\..\\x", false},
        {"absolute", "/tmp/zel-abs-escape", false},
        {"symbolic link", "link", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ZipWriter writer;
        writer.addFile("first.txt", "harmless");
        if (c.symlink) {
            writer.addSymlink(c.name, "/etc");
        } else {
            writer.addFile(c.name, "escaped");
        }
        ASSERT_TRUE(ZipArchive::openMemory(writer.finish().value())->unpackTo(dir / "target") ==
                    false);
        EXPECT_FALSE(fs::exists(dir / "target"));
        EXPECT_EQ(filesBelow(dir.str()), 0u);
        EXPECT_FALSE(fs::exists("/tmp/zel-abs-escape"));
    }
}

// A symbolic link already inside the target is not followed out of it.
TEST(ZipArchive, UnpackDoesNotFollowLinksOnDisk) {
    TempDir dir;
    fs::create_directories(dir / "target");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "target/a");
    fs::create_symlink(dir / "outside/file", dir / "target/file");
    ZipWriter through;
    through.addFile("a/evil.txt", "escaped");
    EXPECT_FALSE(ZipArchive::openMemory(through.finish().value())->unpackTo(dir / "target"));
    ZipWriter onto;
    onto.addFile("file", "escaped");
    EXPECT_FALSE(ZipArchive::openMemory(onto.finish().value())->unpackTo(dir / "target"));
    EXPECT_EQ(filesBelow(dir / "outside"), 0u);
}

namespace {

// Every path below `dir` with its bytes ("<dir>" for folders, "<link>" for links).
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(dir).string();
        if (it->is_symlink()) {
            tree[name] = "<link>";
        } else if (it->is_directory()) {
            tree[name] = "<dir>";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

}  // namespace

// A failure part-way (a bad CRC in the second entry, a folder or link where a file goes)
// leaves an existing target byte for byte as it was, a missing one missing, and no staging
// folder beside it; a good archive replaces what it names and keeps the rest.
TEST(ZipArchive, UnpackIsAllOrNothing) {
    ZipWriter good;
    good.addFile("a.txt", "new a");
    good.addFile("sub/b.txt", std::string(5000, 'n'));
    std::vector<unsigned char> badCrc = good.finish().value();
    ASSERT_TRUE(zeltest::breakCrc(badCrc, "sub/b.txt"));
    ZipWriter intoFolder;
    intoFolder.addFile("a.txt", "new a");
    intoFolder.addFile("keep/x", "over a folder");
    ZipWriter ontoLink;
    ontoLink.addFile("a.txt", "new a");
    ontoLink.addFile("sub/link", "over a link");

    struct Case {
        const char* what;
        std::vector<unsigned char> archive;
        bool failsAlone;  // also into a target that does not exist yet
    };
    const Case cases[] = {
        {"bad CRC in the second entry", badCrc, true},
        {"folder where a file goes", intoFolder.finish().value(), false},
        {"link where a file goes", ontoLink.finish().value(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("upd/a.txt", "old a");
        dir.write("upd/sub/b.txt", "old b");
        dir.write("upd/keep/x/y", "untouched");
        fs::create_symlink(dir / "upd/a.txt", dir / "upd/sub/link");
        const auto before = snapshot(dir.str());
        std::unique_ptr<ZipArchive> archive = ZipArchive::openMemory(c.archive);
        ASSERT_NE(archive, nullptr);
        EXPECT_FALSE(archive->unpackTo(dir / "upd"));
        EXPECT_EQ(snapshot(dir.str()), before);
        if (c.failsAlone) {
            EXPECT_FALSE(archive->unpackTo(dir / "fresh/upd"));
            EXPECT_EQ(snapshot(dir.str()), before);
        }
    }

    TempDir dir;
    dir.write("upd/a.txt", "old a");
    dir.write("upd/other.txt", "kept");
    ASSERT_TRUE(ZipArchive::openMemory(good.finish().value())->unpackTo(dir / "upd/"));
    const std::map<std::string, std::string> expected = {{"upd", "<dir>"},
                                                         {"upd/a.txt", "new a"},
                                                         {"upd/other.txt", "kept"},
                                                         {"upd/sub", "<dir>"},
                                                         {"upd/sub/b.txt", std::string(5000, 'n')}};
    EXPECT_EQ(snapshot(dir.str()), expected);
}
