// One pass over a zip archive's central directory in memory, and inflating its entries.
#include "engine/zip/ZipDirectory.h"

#include <zlib.h>

#include <cstring>
#include <string_view>
#include <unordered_set>

namespace engine {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50u;
constexpr uint32_t kCentralHeader = 0x02014b50u;
constexpr uint32_t kEndOfDirectory = 0x06054b50u;
constexpr uint32_t kZip64Locator = 0x07064b50u;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxComment = 0xffff;
// How far before the longest comment a second end signature is still looked for.
constexpr size_t kSearchSlack = 1024;
constexpr uint16_t kZip64Extra = 0x0001;
// Fields holding these say the real value is in a ZIP64 record.
constexpr uint32_t kZip64Marker32 = 0xffffffffu;
constexpr uint16_t kZip64Marker16 = 0xffffu;
constexpr uint16_t kEncryptedFlags = 0x0001 | 0x0040 | 0x2000;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

uint16_t get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get32(const unsigned char* p) {
    return static_cast<uint32_t>(get16(p)) | (static_cast<uint32_t>(get16(p + 2)) << 16);
}

// The end-of-directory record: the one signature near the end, its comment running exactly
// to the end. A second signature there (in a comment, or in the last entry's bytes) leaves
// the choice to libzip, which weighs candidates its own way.
std::optional<size_t> findEnd(const unsigned char* data, size_t size) {
    if (size < kEndSize) {
        return std::nullopt;
    }
    const size_t window = kMaxComment + kSearchSlack;
    const size_t lowest = size - kEndSize > window ? size - kEndSize - window : 0;
    std::optional<size_t> found;
    for (size_t at = size - kEndSize + 1; at-- > lowest;) {
        if (get32(data + at) == kEndOfDirectory) {
            if (found || at + kEndSize + get16(data + at + 20) != size) {
                return std::nullopt;
            }
            found = at;
        }
    }
    return found;
}

// Whether an extra-field block is a whole run of (id, length, data) fields, none of them
// ZIP64's.
bool plainExtraFields(const unsigned char* extra, size_t length) {
    size_t at = 0;
    while (at < length) {
        if (length - at < 4 || get16(extra + at) == kZip64Extra) {
            return false;
        }
        const size_t field = 4 + static_cast<size_t>(get16(extra + at + 2));
        if (length - at < field) {
            return false;
        }
        at += field;
    }
    return true;
}

uint32_t crcOf(const unsigned char* data, uint64_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt piece = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<uint32_t>(crc);
}

// Inflates to exactly `size` bytes, as libzip reads an entry: the stream must give no byte
// more, and a stream whose input ends (without its end mark) once every byte is out counts
// as complete; the CRC then decides.
bool inflateExactly(const unsigned char* in, size_t inSize, unsigned char* out, uint64_t size) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return false;
    }
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(inSize);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK && z.avail_out > 0) {
        status = inflate(&z, Z_NO_FLUSH);
    }
    bool exact = false;
    if (status == Z_STREAM_END || z.avail_out > 0) {
        exact = status == Z_STREAM_END && z.avail_out == 0;
    } else {
        unsigned char probe = 0;
        z.next_out = &probe;
        z.avail_out = 1;
        do {
            status = inflate(&z, Z_NO_FLUSH);
        } while (status == Z_OK && z.avail_out == 1);
        exact = z.avail_out == 1 &&
                (status == Z_STREAM_END || (status == Z_BUF_ERROR && z.avail_in == 0));
    }
    inflateEnd(&z);
    return exact;
}

}  // namespace

std::optional<ZipDirectory> ZipDirectory::read(const unsigned char* data, size_t size) {
    const std::optional<size_t> end = findEnd(data, size);
    if (!end) {
        return std::nullopt;
    }
    const unsigned char* record = data + *end;
    const uint16_t disk = get16(record + 4);
    const uint16_t directoryDisk = get16(record + 6);
    const uint16_t onDisk = get16(record + 8);
    const uint16_t count = get16(record + 10);
    const uint32_t directorySize = get32(record + 12);
    const uint32_t directoryOffset = get32(record + 16);
    if (disk != 0 || directoryDisk != 0 || onDisk != count || count == 0 ||
        count == kZip64Marker16 || directorySize == kZip64Marker32 ||
        directoryOffset == kZip64Marker32 ||
        static_cast<uint64_t>(directoryOffset) + directorySize != *end) {
        return std::nullopt;
    }
    if (*end >= kZip64LocatorSize && get32(data + *end - kZip64LocatorSize) == kZip64Locator) {
        return std::nullopt;
    }
    ZipDirectory directory;
    directory.list.reserve(count);
    std::unordered_set<std::string_view> names;
    names.reserve(count);
    size_t at = directoryOffset;
    size_t previousEnd = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (*end - at < kCentralHeaderSize || get32(data + at) != kCentralHeader) {
            return std::nullopt;
        }
        const unsigned char* central = data + at;
        const uint16_t flags = get16(central + 8);
        const uint16_t method = get16(central + 10);
        const uint32_t crc = get32(central + 16);
        const uint32_t compressed = get32(central + 20);
        const uint32_t plain = get32(central + 24);
        const size_t nameLength = get16(central + 28);
        const size_t extraLength = get16(central + 30);
        const size_t recordLength =
            kCentralHeaderSize + nameLength + extraLength + get16(central + 32);
        const uint16_t startDisk = get16(central + 34);
        const uint32_t localOffset = get32(central + 42);
        if ((flags & kEncryptedFlags) != 0 || (method != kStored && method != kDeflated) ||
            (method == kStored && compressed != plain) || compressed == kZip64Marker32 ||
            plain == kZip64Marker32 || localOffset == kZip64Marker32 || startDisk != 0 ||
            *end - at < recordLength ||
            !plainExtraFields(central + kCentralHeaderSize + nameLength, extraLength)) {
            return std::nullopt;
        }
        const std::string_view name(reinterpret_cast<const char*>(central + kCentralHeaderSize),
                                    nameLength);
        if (name.find('\0') != std::string_view::npos || !names.insert(name).second) {
            return std::nullopt;
        }
        // The local header: after the previous entry's bytes, agreeing on name and method.
        if (localOffset < previousEnd || localOffset > directoryOffset ||
            directoryOffset - localOffset < kLocalHeaderSize) {
            return std::nullopt;
        }
        const unsigned char* local = data + localOffset;
        const size_t dataOffset =
            localOffset + kLocalHeaderSize + get16(local + 26) + get16(local + 28);
        if (get32(local) != kLocalHeader || get16(local + 8) != method ||
            get16(local + 26) != nameLength || dataOffset > directoryOffset ||
            directoryOffset - dataOffset < compressed ||
            std::memcmp(local + kLocalHeaderSize, name.data(), nameLength) != 0 ||
            !plainExtraFields(local + kLocalHeaderSize + nameLength, get16(local + 28))) {
            return std::nullopt;
        }
        directory.list.push_back(
            Entry{std::string(name), method, crc, dataOffset, compressed, plain});
        previousEnd = dataOffset + compressed;
        at += recordLength;
    }
    if (at != *end) {
        return std::nullopt;
    }
    return directory;
}

bool ZipDirectory::extract(const unsigned char* archive, const Entry& entry, unsigned char* out) {
    if (entry.compressedSize == 0) {
        return entry.size == 0;  // no bytes: libzip reads it as empty, whatever its CRC
    }
    const unsigned char* in = archive + entry.dataOffset;
    if (entry.method == kStored) {
        if (entry.size > 0) {
            std::memcpy(out, in, static_cast<size_t>(entry.size));
        }
    } else if (!inflateExactly(in, entry.compressedSize, out, entry.size)) {
        return false;
    }
    return crcOf(out, entry.size) == entry.crc;
}

bool ZipDirectory::storedIntact(const unsigned char* archive, const Entry& entry) {
    return entry.method == kStored &&
           (entry.size == 0 || crcOf(archive + entry.dataOffset, entry.size) == entry.crc);
}

}  // namespace engine
