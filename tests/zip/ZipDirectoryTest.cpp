// The one-pass zip directory reader: it takes the plain shape with libzip's names and bytes,
// leaves every other shape to libzip, and refuses entries that do not inflate as declared.
#include "engine/zip/ZipDirectory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/zip/ZipArchive.h"
#include "engine/zip/ZipWriter.h"
#include "support/TempDir.h"
#include "zip/ZipFixtures.h"

using engine::ZipArchive;
using engine::ZipDirectory;
using zeltest::bytesOf;
using zeltest::put32;

namespace {

// A hand-made archive, so each field can be set to what other writers (or attackers) put.
struct RawEntry {
    std::string name;
    std::vector<unsigned char> bytes;  // as stored: already deflated when method is 8
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t size = 0;  // declared uncompressed size
    uint16_t flags = 0;
    std::string localName;             // empty: the same as name
    std::vector<unsigned char> extra;  // extra fields, in both headers
};

RawEntry stored(const std::string& name, const std::string& text) {
    RawEntry entry;
    entry.name = name;
    entry.bytes = bytesOf(text);
    entry.crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    entry.size = static_cast<uint32_t>(text.size());
    return entry;
}

RawEntry deflated(const std::string& name, const std::string& text) {
    RawEntry entry = stored(name, text);
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(text.size())) + 64);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    entry.bytes = out;
    entry.method = 8;
    return entry;
}

struct Layout {
    std::vector<RawEntry> entries;
    // Central record i describes entry localOf[i] (empty: one record per entry, in order).
    std::vector<size_t> localOf;
    std::string comment;
    std::vector<unsigned char> trailing;  // bytes after the end record
    uint32_t localOffsetBias = 0;         // added to every record's local header offset
};

std::vector<unsigned char> build(const Layout& layout) {
    auto header = [](const RawEntry& e) {
        return zeltest::ZipHeader{e.flags, e.method, e.crc, static_cast<uint32_t>(e.bytes.size()),
                                  e.size};
    };
    std::vector<unsigned char> out;
    std::vector<uint32_t> offsets;
    for (const RawEntry& e : layout.entries) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        zeltest::putLocalHeader(out, header(e), e.localName.empty() ? e.name : e.localName,
                                e.extra);
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    const auto central = static_cast<uint32_t>(out.size());
    const size_t records = layout.localOf.empty() ? layout.entries.size() : layout.localOf.size();
    for (size_t i = 0; i < records; ++i) {
        const size_t local = layout.localOf.empty() ? i : layout.localOf[i];
        const RawEntry& e = layout.entries[local];
        zeltest::putCentralRecord(out, header(e), e.name, e.extra,
                                  offsets[local] + layout.localOffsetBias);
    }
    zeltest::putEndRecord(out, static_cast<uint32_t>(records),
                          static_cast<uint32_t>(out.size()) - central, central, layout.comment);
    out.insert(out.end(), layout.trailing.begin(), layout.trailing.end());
    return out;
}

std::optional<ZipDirectory> readOf(const std::vector<unsigned char>& zip) {
    return ZipDirectory::read(zip.data(), zip.size());
}

std::optional<std::vector<unsigned char>> extracted(const std::vector<unsigned char>& zip,
                                                    const ZipDirectory::Entry& entry) {
    std::vector<unsigned char> out(static_cast<size_t>(entry.size));
    if (!ZipDirectory::extract(zip.data(), entry, out.data())) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

// What ZipWriter (libzip) and a hand-made stored archive hold reads as libzip reads it: the
// same names in the same order and the same bytes.
TEST(ZipDirectory, ReadsWhatLibzipReads) {
    engine::ZipWriter writer;
    writer.addFile("main.lua", "print('hi')");
    writer.addFile("a/b.lua", std::string(100000, 'x'));
    writer.addFile("empty.lua", std::vector<unsigned char>{});
    std::vector<unsigned char> noise(70000);
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    }
    writer.addFile("noise.bin", noise);
    RawEntry withTime = deflated("d/e.lua", std::string(5000, 'q'));
    withTime.extra = {0x55, 0x54, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x60};  // a timestamp
    Layout hand{{stored("s.lua", "return 1"), withTime, stored("dir/", "")}, {}, "a comment", {}};
    for (const std::vector<unsigned char>& zip : {writer.finish().value(), build(hand)}) {
        std::unique_ptr<ZipArchive> archive = ZipArchive::openMemory(zip);
        ASSERT_NE(archive, nullptr);
        const std::optional<ZipDirectory> directory = readOf(zip);
        ASSERT_TRUE(directory.has_value());
        std::vector<std::string> names;
        for (const ZipDirectory::Entry& entry : directory->entries()) {
            SCOPED_TRACE(entry.name);
            names.push_back(entry.name);
            EXPECT_EQ(extracted(zip, entry), archive->readEntry(entry.name));
            EXPECT_EQ(ZipDirectory::storedIntact(zip.data(), entry), entry.method == 0);
        }
        EXPECT_EQ(names, archive->entryNames());
    }
}

// Shapes outside the plain one are not read, so libzip decides about them as before; some of
// them libzip reads, which is why they must not be refused here.
TEST(ZipDirectory, LeavesOtherShapesToLibzip) {
    const RawEntry a = stored("a.lua", "return 'a'");
    const RawEntry b = deflated("b.lua", "return 'b'");
    auto with = [](RawEntry entry, const std::function<void(RawEntry&)>& change) {
        change(entry);
        return entry;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> zip;
    };
    const Case cases[] = {
        {"bytes after the end record", build({{a, b}, {}, "", bytesOf("tail")})},
        {"end signature inside the comment",
         build({{a}, {}, "PK\x05\x06 and a comment longer than an end record", {}})},
        {"two records of one local header", build({{a, b}, {0, 0}, "", {}})},
        {"local header past the directory", build({{a}, {}, "", {}, 0x10000})},
        {"an extra field cut short", build({{with(a,
                                                  [](RawEntry& e) {
                                                      e.extra = {0x55, 0x54, 0x09, 0x00, 0x01};
                                                  })},
                                            {},
                                            "",
                                            {}})},
        {"a ZIP64 extra field", build({{with(a,
                                             [](RawEntry& e) {
                                                 e.extra = {0x01, 0x00, 0x00, 0x00};
                                             })},
                                       {},
                                       "",
                                       {}})},
        {"a second end record",
         [&] {
             // The comment holds an end record of its own, whose empty comment ends the file.
             std::vector<unsigned char> fake;
             put32(fake, 0x06054b50u);
             fake.resize(22, 0);
             return build({{a}, {}, std::string(fake.begin(), fake.end()), {}});
         }()},
        {"entries out of order", build({{a, b}, {1, 0}, "", {}})},
        {"one name twice",
         build({{a, with(b, [](RawEntry& e) { e.name = "a.lua"; })}, {}, "", {}})},
        {"a NUL in a name",
         build({{with(a, [](RawEntry& e) { e.name = std::string("a\0b", 3); })}, {}, "", {}})},
        {"local name differs",
         build({{with(a, [](RawEntry& e) { e.localName = "x.lua"; })}, {}, "", {}})},
        {"encrypted", build({{with(a, [](RawEntry& e) { e.flags = 1; })}, {}, "", {}})},
        {"bzip2", build({{with(a, [](RawEntry& e) { e.method = 12; })}, {}, "", {}})},
        {"stored with two sizes", build({{with(a, [](RawEntry& e) { e.size += 1; })}, {}, "", {}})},
        {"ZIP64 size marker",
         build({{with(b, [](RawEntry& e) { e.size = 0xffffffffu; })}, {}, "", {}})},
        {"no entries", build({})},
        {"not a zip", bytesOf("plain text, long enough to hold an end record")},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(readOf(c.zip).has_value());
    }
    // libzip reads the first, each entry's bytes as they are; two records of one header name
    // one entry twice, which the archive refuses.
    std::unique_ptr<ZipArchive> archive = ZipArchive::openMemory(cases[0].zip);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->readEntry("a.lua"), bytesOf("return 'a'"));
    std::string refusal;
    EXPECT_EQ(ZipArchive::openMemory(cases[2].zip, &refusal), nullptr);
    EXPECT_EQ(refusal, "entry a.lua appears twice");
    // Truncated anywhere, an archive is not read.
    const std::vector<unsigned char> whole = build({{a, b}, {}, "", {}});
    ASSERT_TRUE(readOf(whole).has_value());
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(ZipDirectory::read(whole.data(), cut).has_value());
    }
}

// An entry whose bytes do not match what its records declare is refused: a wrong CRC, a
// deflated stream that ends before or runs past the declared size, or that is cut short.
// A stream that lacks only its end mark once every declared byte is out reads, as in libzip.
TEST(ZipDirectory, RefusesEntriesThatDoNotInflateAsDeclared) {
    const std::string text(3000, 'z');
    auto with = [](RawEntry entry, const std::function<void(RawEntry&)>& change) {
        change(entry);
        return entry;
    };
    struct Case {
        const char* what;
        RawEntry entry;
    };
    const Case cases[] = {
        {"stored, wrong CRC", with(stored("s.lua", text), [](RawEntry& e) { e.crc ^= 1; })},
        {"deflated, wrong CRC", with(deflated("d.lua", text), [](RawEntry& e) { e.crc ^= 1; })},
        {"declares a byte more", with(deflated("d.lua", text), [](RawEntry& e) { e.size += 1; })},
        {"declares a byte less", with(deflated("d.lua", text), [](RawEntry& e) { e.size -= 1; })},
        {"declares nothing", with(deflated("d.lua", text), [](RawEntry& e) { e.size = 0; })},
        {"stream cut short",
         with(deflated("d.lua", text), [](RawEntry& e) { e.bytes.resize(e.bytes.size() / 2); })},
        {"not a deflate stream",
         with(deflated("d.lua", text), [](RawEntry& e) { e.bytes.assign(e.bytes.size(), 0xff); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> zip = build({{c.entry}, {}, "", {}});
        const std::optional<ZipDirectory> directory = readOf(zip);
        ASSERT_TRUE(directory.has_value());
        EXPECT_FALSE(extracted(zip, directory->entries().at(0)).has_value());
        EXPECT_FALSE(ZipArchive::openMemory(zip)->readEntry(c.entry.name).has_value())
            << "libzip refuses it too";
    }
    // No bytes at all read as empty, whatever the CRC says, in libzip as here.
    for (const uint16_t method : {uint16_t{0}, uint16_t{8}}) {
        SCOPED_TRACE(method);
        RawEntry empty = stored("e.lua", "");
        empty.method = method;
        empty.crc = 0x200;
        const std::vector<unsigned char> zip = build({{empty}, {}, "", {}});
        EXPECT_EQ(extracted(zip, readOf(zip)->entries()[0]), std::vector<unsigned char>{});
        EXPECT_EQ(ZipArchive::openMemory(zip)->readEntry("e.lua"), std::vector<unsigned char>{});
    }
    RawEntry unended = deflated("d.lua", text);
    unended.bytes.pop_back();
    const std::vector<unsigned char> zip = build({{unended}, {}, "", {}});
    const std::optional<std::vector<unsigned char>> read =
        extracted(zip, readOf(zip)->entries()[0]);
    EXPECT_EQ(read, bytesOf(text));
    EXPECT_EQ(read, ZipArchive::openMemory(zip)->readEntry("d.lua"));
}
