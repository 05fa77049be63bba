// Zip limits: declared sizes checked before anything is allocated or written, inflated bytes
// counted against them, and bombs refused with memory bounded.
#include "engine/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/zip/ZipWriter.h"
#include "support/TempDir.h"
#include "zip/ZipFixtures.h"

using zeltest::TempDir;

namespace fs = std::filesystem;
using engine::ZipArchive;
using engine::ZipLimits;
using engine::ZipWriter;

namespace {

constexpr uint64_t kGiB = 1ull << 30;

std::vector<unsigned char> twoEntries(size_t first, size_t second) {
    ZipWriter writer;
    writer.addFile("first.bin", std::vector<unsigned char>(first, 'a'));
    writer.addFile("second.bin", std::vector<unsigned char>(second, 'b'));
    return writer.finish().value();
}

}  // namespace

// The defaults are the documented build settings: 64 MiB per entry, 512 MiB per archive.
TEST(ZipLimits, DefaultsAreTheBuildSettings) {
    EXPECT_EQ(ZipLimits::defaults().entryBytes, 64ull << 20);
    EXPECT_EQ(ZipLimits::defaults().archiveBytes, 512ull << 20);
}

// A 1 MB archive that inflates to 1 GiB is refused by reading and by unpacking, whether its
// header tells the truth or claims 1 KiB, and the process never holds more than a few MiB.
TEST(ZipLimits, BombsAreRefusedWithMemoryBounded) {
    struct Case {
        const char* what;
        uint64_t declared;
    };
    const Case cases[] = {{"honest header", kGiB}, {"lying header", 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<unsigned char> bomb = zeltest::zeroBomb(kGiB, c.declared);
        ASSERT_LT(bomb.size(), 2u << 20);
        std::unique_ptr<ZipArchive> archive = ZipArchive::openMemory(bomb);
        ASSERT_NE(archive, nullptr);
        zeltest::resetPeak();
        const long before = zeltest::residentKiB();
        EXPECT_FALSE(archive->readEntry("bomb.bin").has_value());
        EXPECT_FALSE(archive->unpackTo(dir / "out"));
        EXPECT_LT(zeltest::peakKiB() - before, 16 * 1024) << "KiB above the resident size";
        EXPECT_FALSE(fs::exists(dir / "out"));
        EXPECT_TRUE(fs::is_empty(dir.str()));
    }
}

// Entries up to the limits read and unpack; one byte more, in one entry or summed over the
// archive, is refused before inflating, and the unpack writes nothing.
TEST(ZipLimits, LimitsAreInclusive) {
    struct Case {
        const char* what;
        ZipLimits limits;
        bool firstReads;
        bool secondReads;  // read after the first
    };
    const Case cases[] = {
        {"both fit", {100, 180}, true, true},
        {"entry one byte over", {99, 1000}, true, false},
        {"archive exactly full", {100, 160}, true, true},
        {"archive one byte over", {100, 159}, true, false},
    };
    const std::vector<unsigned char> bytes = twoEntries(60, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ZipArchive> archive = ZipArchive::openMemory(bytes);
        archive->setLimits(c.limits);
        EXPECT_EQ(archive->readEntry("first.bin").has_value(), c.firstReads);
        EXPECT_EQ(archive->readEntry("second.bin").has_value(), c.secondReads);
        TempDir dir;
        std::unique_ptr<ZipArchive> fresh = ZipArchive::openMemory(bytes);
        fresh->setLimits(c.limits);
        EXPECT_EQ(fresh->unpackTo(dir / "out"), c.firstReads && c.secondReads);
        EXPECT_EQ(fs::exists(dir / "out"), c.firstReads && c.secondReads);
    }
}

// A header that declares more bytes than the entry holds is refused as well as one that
// declares fewer; a truncated archive does not open, or its entries do not read.
TEST(ZipLimits, SizesMustMatchAndTruncatedArchivesFail) {
    for (uint64_t declared : {uint64_t{999}, uint64_t{1001}, uint64_t{0}}) {
        SCOPED_TRACE(declared);
        std::unique_ptr<ZipArchive> archive =
            ZipArchive::openMemory(zeltest::zeroBomb(1000, declared));
        ASSERT_NE(archive, nullptr);
        EXPECT_FALSE(archive->readEntry("bomb.bin").has_value());
        TempDir dir;
        EXPECT_FALSE(archive->unpackTo(dir / "out"));
        EXPECT_TRUE(fs::is_empty(dir.str()));
    }
    EXPECT_EQ(ZipArchive::openMemory(zeltest::zeroBomb(1000, 1000))->readEntry("bomb.bin"),
              std::vector<unsigned char>(1000, 0));

    const std::vector<unsigned char> whole = zeltest::zeroBomb(1u << 20, 1u << 20);
    for (size_t keep : {whole.size() - 1, whole.size() - 22, whole.size() / 2, size_t{40}}) {
        SCOPED_TRACE(keep);
        std::unique_ptr<ZipArchive> cut =
            ZipArchive::openMemory(std::vector<unsigned char>(whole.data(), whole.data() + keep));
        EXPECT_TRUE(cut == nullptr || !cut->readEntry("bomb.bin").has_value());
    }
}
